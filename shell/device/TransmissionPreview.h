#pragma once

// `TFPodglad`, the transmission preview: the bus traffic as coloured lines of hexadecimal bytes,
// the module messages below it, the frame counters and the TX/RX boxes. It only displays; the
// link feeds it whether it is shown or not.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "link/PreviewTexts.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimer;

namespace qx::shell {

class TransmissionPreview final : public QWidget {
  Q_OBJECT

 public:
  // Lines wait at most this long before they reach a pane: a download lists two frames every
  // few milliseconds, and one edit per batch keeps it cheap.
  static constexpr int kFlushIntervalMs = 50;

  explicit TransmissionPreview(QWidget* parent = nullptr);

  // Shown first centred on `window`; afterwards where the user left it.
  void setCentreOn(QWidget* window) { m_centreOn = window; }

  bool isTxListed() const;
  bool isRxListed() const;
  QCheckBox* txBox() const { return m_txBox; }
  QCheckBox* rxBox() const { return m_rxBox; }
  QString txLabel() const;
  QString rxLabel() const;

  // The panes' lines as they stand, waiting lines included.
  QStringList trafficLines();
  QStringList messageLines();
  // Colour of line `index` of the traffic pane; invalid when there is no such line.
  QColor trafficLineColour(int index);
  // Writes the waiting lines into the panes now.
  void flush();

 public slots:
  void appendTrafficLine(const qx::link::PreviewLine& line);
  void appendMessageLine(const QString& text);
  void setTxLabel(const QString& text);
  void setRxLabel(const QString& text);
  // Clear: empties both panes; the counters keep their values.
  void clear();

 signals:
  void txListedChanged(bool listed);
  void rxListedChanged(bool listed);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct PendingLine {
    QString text;
    QColor colour;
  };

  void scheduleFlush();
  static void appendLines(QPlainTextEdit& pane, const QList<PendingLine>& lines);

  QPlainTextEdit* m_traffic = nullptr;
  QPlainTextEdit* m_messages = nullptr;
  QCheckBox* m_txBox = nullptr;
  QCheckBox* m_rxBox = nullptr;
  QLabel* m_txLabel = nullptr;
  QLabel* m_rxLabel = nullptr;
  QPushButton* m_clearButton = nullptr;
  QStatusBar* m_statusBar = nullptr;
  QTimer* m_flushTimer = nullptr;
  QList<PendingLine> m_pendingTraffic;
  QList<PendingLine> m_pendingMessages;
  QPointer<QWidget> m_centreOn;
  bool m_placed = false;
};

}  // namespace qx::shell

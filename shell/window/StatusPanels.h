#pragma once

// `StatusBar`: five fixed panels (messages, progress, link state, scan result, empty) with the
// progress bar lying over the second one.

#include <QStatusBar>
#include <array>

class QLabel;
class QProgressBar;

namespace qx::shell {

enum class StatusPanel { Message = 0, Progress = 1, Connection = 2, Scan = 3, Spare = 4 };

class StatusPanels : public QStatusBar {
  Q_OBJECT

 public:
  static constexpr int kPanelCount = 5;
  static constexpr std::array<int, kPanelCount> kPanelWidths = {300, 150, 100, 200, 0};
  static constexpr int kHeight = 20;

  explicit StatusPanels(QWidget* parent = nullptr);

  void setText(StatusPanel panel, const QString& text);
  QString text(StatusPanel panel) const;
  QProgressBar* progressBar() const { return m_progressBar; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placePanels();

  std::array<QLabel*, kPanelCount> m_panels{};
  QProgressBar* m_progressBar = nullptr;
};

}  // namespace qx::shell

// Message boxes and file dialogs as Qt shows them: each belongs to the window the user acted in
// and stands above the stay-on-top windows (Settings, the transmission preview), so that a box
// never opens hidden under one of them while it holds the input.

#include <Qsci/qsciscintilla.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "shell/app/Application.h"
#include "shell/device/TransmissionPreview.h"
#include "shell/options/OptionsDialog.h"
#include "shell/window/MainWindow.h"
#include "shell/window/Prompts.h"

using namespace qx::shell;

namespace {

// Closes every modal dialog as it opens (a box by its escape button) and records who owns it.
class ModalWatcher {
 public:
  struct Seen {
    QString kind;
    QWidget* parent = nullptr;
    bool staysOnTop = false;
    QString caption;
    int width = 0;
  };

  ModalWatcher() {
    // The box runs a loop of its own; a timer of the test's thread still ticks inside it.
    QObject::connect(&m_timer, &QTimer::timeout, [this] { closeModal(); });
    m_timer.start(10);
  }

  QList<Seen> seen;

 private:
  void closeModal() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    seen.append({QString::fromLatin1(modal->metaObject()->className()), modal->parentWidget(),
                 modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint), modal->windowTitle(),
                 modal->width()});
    if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->escapeButton()) {
      box->escapeButton()->click();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    }
  }

  QTimer m_timer;
};

constexpr int kBoxWaitMs = 10000;

}  // namespace

class MessageBoxesTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> m_folder;
  std::unique_ptr<Application> m_application;

 private slots:
  void init() {
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    StoragePaths storage;
    storage.configFile = m_folder->filePath("config.ini");
    storage.buildFolder = m_folder->filePath("build");
    // The boxes of Qt itself, not a test's answers.
    m_application = std::make_unique<Application>(storage);
    m_application->window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_application->window()));
  }

  void cleanup() {
    m_application->window().programEditor()->setText(QString());
    m_application.reset();
    m_folder.reset();
  }

  void failedWriteInSettingsBelongsToTheDialog() {
    OptionsDialog& options = m_application->options();
    QVERIFY(options.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // config.ini can no longer be written.
    const QString config = m_folder->filePath("config.ini");
    QVERIFY(QFile::remove(config));
    QVERIFY(QDir().mkpath(config));

    options.show();
    QVERIFY(QTest::qWaitForWindowExposed(&options));
    ModalWatcher watcher;
    options.findChild<QPushButton*>("OkButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(watcher.seen.size(), 1, kBoxWaitMs);
    QCOMPARE(watcher.seen[0].kind, QString("QMessageBox"));
    QCOMPARE(watcher.seen[0].parent, &options);
    QVERIFY(watcher.seen[0].staysOnTop);
    // The dialog stays open with the user's values.
    QVERIFY(options.isVisible());
    QVERIFY(QDir().rmdir(config));
  }

  void questionOfOpenStandsAboveThePreview() {
    MainWindow& window = m_application->window();
    TransmissionPreview& preview = m_application->transmissionPreview();
    QVERIFY(preview.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    window.programEditor()->setText("End(0)");
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    ModalWatcher watcher;
    window.actions().openProgram->trigger();
    // The question (answered No by Escape), the file dialog (cancelled), the warning.
    QTRY_COMPARE_WITH_TIMEOUT(watcher.seen.size(), 3, kBoxWaitMs);
    QCOMPARE(watcher.seen[0].kind, QString("QMessageBox"));
    QCOMPARE(watcher.seen[1].kind, QString("QFileDialog"));
    QCOMPARE(watcher.seen[2].kind, QString("QMessageBox"));
    for (const ModalWatcher::Seen& seen : watcher.seen) {
      QCOMPARE(seen.parent, &window);
      QVERIFY(seen.staysOnTop);
    }
  }

  // "No connection" is shorter than its caption "Connection": the box is made wide enough for a
  // title bar to show the caption whole (it was cut to "Con...on").
  void shortTextKeepsTheCaptionWhole() {
    MainWindow& window = m_application->window();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    ModalWatcher watcher;
    window.actions().runProgram->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(watcher.seen.size(), 1, kBoxWaitMs);
    QCOMPARE(watcher.seen[0].caption, QString("Connection"));
    QVERIFY2(watcher.seen[0].width >= captionWidth("Connection"),
             qPrintable(QString::number(watcher.seen[0].width)));
    QMessageBox bare(QMessageBox::Warning, "Connection", "No connection", QMessageBox::Ok);
    bare.show();
    QVERIFY(bare.width() < captionWidth("Connection"));  // what the box was without it
  }
};

QTEST_MAIN(MessageBoxesTest)
#include "message_boxes_test.moc"

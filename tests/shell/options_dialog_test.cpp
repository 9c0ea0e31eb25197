/*
 * Drives the settings dialog against a real config file, with a SettingsStore between the two and
 * a recording fake in place of the main window. startUp() plays a program start: it loads the
 * file, hands the dialog to the store and runs the start-up actions. The cases then work the
 * controls by object name and compare the file's bytes, the dialog's settings and the recorded
 * calls. Expected files are mostly built from kCreatedFile with replaced(), so a comparison covers
 * the whole file and not just the key under test. A second store and dialog on the same path stand
 * for the next start.
 */
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "settings/ConfigFile.h"
#include "shell/app/SettingsStore.h"
#include "shell/app/Startup.h"
#include "shell/options/OptionsDialog.h"
#include "tests/settings/CreatedConfig.h"

using qx::shell::OptionsDialog;
using qx::shell::SerialPortEntry;
using qx::shell::SettingsStore;

namespace {

// The file of a first start, written out by hand.
const QByteArray kCreatedFile(qx::settings::testing::kCreatedFile.data(),
                              qx::settings::testing::kCreatedFile.size());

// Records what the start-up asks of the main window, in order.
class FakeMainWindow final : public qx::shell::StartupActions {
 public:
  // One text per call, argument included, such as "load <path>" or "autosave 30000". Comparing the
  // whole list therefore checks the order, the arguments and that no other action ran.
  QStringList calls;

  void loadProgram(const QString& path) override { calls << QStringLiteral("load ") + path; }
  void startAutoSaveTimer(int intervalMs) override {
    calls << QStringLiteral("autosave %1").arg(intervalMs);
  }
  void setRightEdgeColumn(int column) override { calls << QStringLiteral("edge %1").arg(column); }
  void connectLink() override { calls << QStringLiteral("connect"); }
};

// What the application does with the dialog at start-up: loads the settings through the file
// before the dialog exists, has the dialog edit them, and runs the start-up actions from them. A
// failed write of the start-up is reported through the store's writeFailed, where the window
// shows it.
void startUp(SettingsStore& store, OptionsDialog& dialog, qx::shell::StartupActions& actions) {
  // The result is held back until the dialog is attached, then a failure is sent as the store's
  // own signal. A spy must be connected before startUp() runs, or it misses this report.
  const qx::settings::WriteResult loaded = store.load();
  store.editWith(dialog);
  if (!loaded.ok()) emit store.writeFailed(QString::fromStdString(loaded.error));
  // The actions take the store's options and not the dialog's, so what they do depends on what the
  // store holds once editWith() has run.
  qx::shell::runStartupActions(store.options(), actions);
}

// Gives a marker text instead of failing, because the QtTest check macros need a function that
// returns void. A file that can't be opened thus never compares equal to an empty one.
QByteArray readBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
  return file.readAll();
}

// Opened without text mode, so "\r\n" reaches the disk unchanged on every platform. A failed check
// returns from this helper alone: the calling case is marked as failed but runs on.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

// Works on its own copy and changes every occurrence of the text. A text that is not found aborts
// the run, since the case would otherwise compare against an unchanged file and test nothing.
QByteArray replaced(QByteArray text, const QByteArray& from, const QByteArray& to) {
  if (!text.contains(from)) qFatal("no %s in the file", from.constData());
  return text.replace(from, to);
}

// Searches the whole tree below the dialog and aborts when the name is missing or belongs to
// another class, so callers use the result without a null check. With QWidget as the type, a
// widget of any class is accepted.
template <typename Widget>
Widget* control(const QWidget& dialog, const char* name) {
  auto* widget = dialog.findChild<Widget*>(QString::fromLatin1(name));
  if (widget == nullptr) qFatal("no control %s", name);
  return widget;
}

QStringList items(const QComboBox* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
  return texts;
}

}  // namespace

// Qt Test runs the private slots as cases, calling init() before each of them and before each row
// of a _data function. There is no cleanup(): the stores and dialogs are locals of a case and are
// gone before the next init() replaces the folder.
class OptionsDialogTest : public QObject {
  Q_OBJECT

 private:
  // Owns the folder on disk and deletes it when replaced. In init() the new folder is made before
  // the old one goes, so two neighbouring cases can't share a path.
  std::unique_ptr<QTemporaryDir> m_temporary;
  QDir m_folder;
  QString m_config;

 private slots:
  // Each case starts in an empty folder of its own.
  void init() {
    m_temporary = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temporary->isValid());
    m_folder.setPath(m_temporary->path());
    // Just the path: no file exists yet. A case that needs content must write it before the store
    // loads, otherwise it sees a first start.
    m_config = m_folder.filePath(QStringLiteral("config.ini"));
  }

  void firstStartCreatesTheFileAndStartsQuietly() {
    SettingsStore dialogSettings(m_config);
    OptionsDialog dialog;
    // Connected before startUp(), which is where a failed first write would be reported.
    QSignalSpy failures(&dialogSettings, &SettingsStore::writeFailed);
    FakeMainWindow window;
    startUp(dialogSettings, dialog, window);

    QCOMPARE(readBytes(m_config), kCreatedFile);
    // The created file holds AutoSaveTime=5, the entry "20 minutes": 20 * 60 * 1000 = 1200000 ms.
    // There is no "load" although AutoLoad is on, because "c:\" names no file, and no "connect"
    // because AutoConnect is 0.
    QCOMPARE(window.calls, QStringList({"autosave 1200000", "edge 50"}));
    QCOMPARE(failures.count(), 0);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.isModal());
    QVERIFY(dialog.settings() == qx::settings::createdOptions());
    QVERIFY(control<QCheckBox>(dialog, "LogParam")->isChecked());
    QVERIFY(control<QCheckBox>(dialog, "LogFunc")->isChecked());
    QVERIFY(control<QCheckBox>(dialog, "DebugFile")->isChecked());
    QVERIFY(control<QCheckBox>(dialog, "AutoSave")->isChecked());
    QVERIFY(control<QCheckBox>(dialog, "SaveCompilation")->isChecked());
    QVERIFY(control<QCheckBox>(dialog, "AutoLoad")->isChecked());
    QVERIFY(!control<QCheckBox>(dialog, "AutoConnect")->isChecked());
    QCOMPARE(control<QComboBox>(dialog, "AutoSaveTime")->currentText(), "20 minutes");
    QCOMPARE(control<QComboBox>(dialog, "CommentLine")->currentText(), "50\t");
    QCOMPARE(control<QComboBox>(dialog, "CommandHelp")->currentText(), "Insert a blank command");
    QCOMPARE(control<QComboBox>(dialog, "con_br")->currentText(), "9600");
    QVERIFY(control<QRadioButton>(dialog, "con_rs")->isChecked());
    QVERIFY(!control<QRadioButton>(dialog, "con_usb")->isChecked());
    // isVisible() would be false for every child of a dialog that was not shown. isHidden() is
    // true here because the list itself is hidden, so it will stay away when the dialog opens.
    QVERIFY(control<QComboBox>(dialog, "con_com")->isHidden());
    QCOMPARE(dialog.devicePath(), QString());
  }

  // Needs no store: texts and lists are in place once the dialog is constructed. The order of the
  // entries matters as much as their wording, because the file stores an entry's index and not its
  // text.
  void captionsAndListTexts() {
    OptionsDialog dialog;
    QCOMPARE(dialog.objectName(), "TFOptions");
    QCOMPARE(dialog.windowTitle(), "Settings");
    const struct {
      const char* name;
      const char* caption;
    } captions[] = {
        {"GroupBox2", "Debug files"},
        {"GroupBox1", "Read/Write Files"},
        {"GroupBox3", "Editor"},
        {"GroupBox5", "Add command"},
        {"GroupBox4", "Connection"},
        {"BoxCon", "Connection type"},
        {"GroupBox6", "Program version"},
        {"LogParam", "Create a file with paramatrami"},
        {"LogFunc", "Create a file with the functions"},
        {"DebugFile", "Create a file with a preview program"},
        {"AutoSave", "Automatically save program"},
        {"SaveCompilation", "Save the program before compilation"},
        {"AutoLoad", "Automatically load program"},
        {"Label1", "Comment line"},
        {"AutoConnect", "Automatically connect on startup"},
        {"con_usb", "Harnel (USB <->RS485 Converter)"},
        {"con_rs", "Port COM (FTDI)"},
        {"Label2", "Baudrate"},
        {"CanelButton", "&Anuluj"},
        {"OkButton", "&Ok"},
    };
    for (const auto& c : captions) {
      const QWidget* widget = control<QWidget>(dialog, c.name);
      QString text;
      // The three classes exclude one another, so at most one cast sets the text. A control of
      // another class leaves it empty and fails the comparison.
      if (auto* group = qobject_cast<const QGroupBox*>(widget)) text = group->title();
      if (auto* button = qobject_cast<const QAbstractButton*>(widget)) text = button->text();
      if (auto* label = qobject_cast<const QLabel*>(widget)) text = label->text();
      QCOMPARE(text, QString::fromLatin1(c.caption));
    }

    // The row is the value of AutoSaveTime in the file: 0 is 30 seconds, 5 is 20 minutes and 6 is
    // 30 minutes. Moving an entry would change the meaning of files already saved.
    QCOMPARE(items(control<QComboBox>(dialog, "AutoSaveTime")),
             QStringList({"30 second", " 1 minute", " 2 minutes", " 5 minutes", "10 minutes",
                          "20 minutes", "30 minutes"}));
    QCOMPARE(items(control<QComboBox>(dialog, "CommandHelp")),
             QStringList({"Insert a blank command", "Insert command with commas",
                          "Insert completed commands"}));
    QCOMPARE(items(control<QComboBox>(dialog, "con_br")),
             QStringList({"9600", "19200", "38400", "57600", "115200"}));
    QCOMPARE(items(control<QComboBox>(dialog, "con_com")),
             QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"}));
    const QStringList columns = items(control<QComboBox>(dialog, "CommentLine"));
    // Columns 0 to 100 inclusive make 101 entries, so an entry's index equals its column:
    // CommentLine=72 is column 72, and 101 is the first index outside the list.
    QCOMPARE(columns.size(), 101);
    for (int column = 0; column <= 100; ++column) {
      QCOMPARE(columns[column], QString::number(column) + "\t");
    }
    for (const char* name : {"AutoSaveTime", "CommentLine", "CommandHelp", "con_br", "con_com"}) {
      QVERIFY2(!control<QComboBox>(dialog, name)->isEditable(), name);
    }

    // Only the shape of the date is checked. The day may start with a blank, as in "Mar  4", and
    // the number may be written with a dot or a comma.
    const QRegularExpression version(
        R"(^1[.,]17     \[(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 1-3][0-9] 20[0-9]{2}\]$)");
    const QString shown = control<QLabel>(dialog, "ver")->text();
    QVERIFY2(version.match(shown).hasMatch(), qPrintable(shown));
  }

  void layoutFollowsTheDesign() {
    OptionsDialog dialog;
    // Shown first, because sizes and positions are not settled until the dialog has been laid out.
    dialog.show();
    QCOMPARE(dialog.size(), QSize(287, 575));
    int previousBottom = 0;
    for (const char* name :
         {"GroupBox2", "GroupBox1", "GroupBox3", "GroupBox5", "GroupBox4", "GroupBox6"}) {
      const QRect group = control<QWidget>(dialog, name)->geometry();
      QVERIFY2(group.width() == 273, name);
      // QRect::bottom() is the last row inside the rectangle, so a group may start on the very
      // next row but may not share one with the group above.
      QVERIFY2(group.top() > previousBottom, name);
      previousBottom = group.bottom();
    }
    // geometry() is relative to the parent, and the controls sit in different group boxes. Mapping
    // to the dialog makes their positions comparable.
    const auto rect = [&](const char* name) {
      const QWidget* widget = control<QWidget>(dialog, name);
      return QRect(widget->mapTo(&dialog, QPoint(0, 0)), widget->size());
    };
    // Every control lies inside its parent, so nothing is cut off.
    for (const QWidget* widget : dialog.findChildren<QWidget*>()) {
      // Skips separate windows, such as the popup of a list, and the unnamed or "qt_" children
      // that Qt creates inside its own widgets. Their places are Qt's business and not part of
      // this design.
      if (widget->isWindow() || widget->objectName().isEmpty() ||
          widget->objectName().startsWith("qt_")) {
        continue;
      }
      QVERIFY2(widget->parentWidget()->rect().contains(widget->geometry()),
               qPrintable(widget->objectName()));
    }
    // Captions and the chosen list entries are not cut off.
    for (const QWidget* widget : dialog.findChildren<QWidget*>()) {
      // A push button's hint is the style's minimum width, not its caption's.
      const bool text = qobject_cast<const QCheckBox*>(widget) != nullptr ||
                        qobject_cast<const QRadioButton*>(widget) != nullptr ||
                        qobject_cast<const QLabel*>(widget) != nullptr;
      if (text && !widget->objectName().isEmpty()) {
        QVERIFY2(widget->sizeHint().width() <= widget->width(), qPrintable(widget->objectName()));
      }
    }
    for (const char* name : {"AutoSaveTime", "CommandHelp", "con_br"}) {
      const QComboBox* list = control<QComboBox>(dialog, name);
      QVERIFY2(list->sizeHint().width() <= list->width(), name);
    }
    QVERIFY(rect("AutoSaveTime").left() > rect("AutoSave").right());
    // The second rectangle spans the full dialog width at the height of AutoSave, so the test
    // comes down to whether both share some rows, that is, stand side by side.
    QVERIFY(rect("AutoSaveTime")
                .intersects(QRect(0, rect("AutoSave").top(), 287, rect("AutoSave").height())));
    QVERIFY(rect("CommentLine").left() > rect("Label1").right());
    QVERIFY(rect("con_br").left() > rect("Label2").right());
    QVERIFY(rect("BoxCon").top() > rect("AutoConnect").bottom());
    QVERIFY(rect("con_rs").top() > rect("con_usb").bottom());
    QVERIFY(rect("Label2").top() > rect("con_rs").bottom());
    QVERIFY(rect("con_device").top() > rect("con_br").bottom());
    QVERIFY(rect("OkButton").left() > rect("CanelButton").right());
    QCOMPARE(rect("OkButton").top(), rect("CanelButton").top());
    QVERIFY(rect("CanelButton").top() > rect("GroupBox6").bottom());
    // The button has to end within the last 20 pixels of the width and, below, the last 40 of the
    // height: its right edge lies beyond 267 and its bottom beyond 535.
    QVERIFY(rect("OkButton").right() > 287 - 20);
    QVERIFY(rect("OkButton").bottom() > 575 - 40);
  }

  void firstShowIsCentredOnTheMainWindow() {
    QWidget mainWindow;
    mainWindow.setGeometry(100, 80, 816, 781);
    mainWindow.show();
    OptionsDialog dialog(&mainWindow);
    dialog.show();
    // Compares the centres with the window frames included. The check allows a total of less than
    // 40 pixels across both axes: an offset of 12,20 gives 32 and passes, 25,20 gives 45 and
    // fails.
    const QPoint offset = dialog.frameGeometry().center() - mainWindow.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() < 40,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(mainWindow.isEnabled());
  }

  // Qt Test calls this before init(), and each row then gets a folder of its own. The real paths
  // are therefore unknown here, and startUpActions() fills in the %PROGRAM% and %FOLDER% marks.
  void startUpActions_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("calls");
    // The base has all four actions switched on, with an interval and a column that differ from
    // the created file. The rows built from it each take away one condition, so a single missing
    // call shows which setting governs it.
    const QByteArray all = replaced(
        replaced(replaced(replaced(kCreatedFile, "AutoLoadFile=c:\\", "AutoLoadFile=%PROGRAM%"),
                          "AutoSaveTime=5", "AutoSaveTime=0"),
                 "CommentLine=50", "CommentLine=72"),
        "AutoConnect=0", "AutoConnect=1");
    QTest::newRow("all four in order")
        << all << QStringList({"load %PROGRAM%", "autosave 30000", "edge 72", "connect"});
    QTest::newRow("AutoLoad off") << replaced(all, "AutoLoad=1", "AutoLoad=0")
                                  << QStringList({"autosave 30000", "edge 72", "connect"});
    // A file that does not exist, and in the next row a folder, drops the load without stopping
    // the actions after it.
    QTest::newRow("AutoLoadFile missing") << replaced(all, "%PROGRAM%", "%FOLDER%/gone.txt")
                                          << QStringList({"autosave 30000", "edge 72", "connect"});
    QTest::newRow("AutoLoadFile a folder") << replaced(all, "%PROGRAM%", "%FOLDER%")
                                           << QStringList({"autosave 30000", "edge 72", "connect"});
    QTest::newRow("AutoSave off") << replaced(all, "AutoSave=1", "AutoSave=0")
                                  << QStringList({"load %PROGRAM%", "edge 72", "connect"});
    QTest::newRow("AutoConnect off")
        << replaced(all, "AutoConnect=1", "AutoConnect=0")
        << QStringList({"load %PROGRAM%", "autosave 30000", "edge 72"});
    // A missing key is not the same as the created file's AutoConnect=0: without the line the
    // program connects.
    QTest::newRow("AutoConnect missing connects")
        << replaced(kCreatedFile, "AutoConnect=0\r\n", "")
        << QStringList({"autosave 1200000", "edge 50", "connect"});
    // Column 0 is a real column and must not be taken as unset. Index 6 is the last interval, 30 *
    // 60 * 1000 = 1800000 ms.
    QTest::newRow("first column and last interval")
        << replaced(replaced(kCreatedFile, "CommentLine=50", "CommentLine=0"), "AutoSaveTime=5",
                    "AutoSaveTime=6")
        << QStringList({"autosave 1800000", "edge 0"});
  }

  void startUpActions() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, calls);
    const QString program = m_folder.filePath(QStringLiteral("motion.txt"));
    // The file must exist before startUp(), because a path without a file behind it gives no
    // "load" call.
    writeBytes(program, "SetVmax(1,100)\r\n");
    const auto expand = [&](QString text) {
      return text.replace("%PROGRAM%", program).replace("%FOLDER%", m_folder.path());
    };
    // Latin-1 turns each byte into one character and back, so nothing but the marks changes. This
    // relies on the temporary path having no characters outside Latin-1.
    writeBytes(m_config, expand(QString::fromLatin1(file)).toLatin1());

    SettingsStore dialogSettings(m_config);
    OptionsDialog dialog;
    FakeMainWindow window;
    startUp(dialogSettings, dialog, window);
    QStringList expected;
    // The expected calls go through the same replacement as the file, so both name the same
    // temporary paths.
    for (const QString& call : calls) expected << expand(call);
    QCOMPARE(window.calls, expected);
  }

  void connectionTypeIsReadUsbFirst_data() {
    QTest::addColumn<QByteArray>("usb");
    QTest::addColumn<QByteArray>("rs");
    QTest::addColumn<bool>("usbChecked");
    QTest::addColumn<bool>("rsChecked");
    // The two buttons exclude each other, so a file that sets both keys has to end with one of
    // them: the cable wins.
    QTest::newRow("both set: Port COM") << QByteArray("1") << QByteArray("1") << false << true;
    // A file may leave both buttons off, although clicking can't bring the user back to that
    // state.
    QTest::newRow("neither") << QByteArray("0") << QByteArray("0") << false << false;
    QTest::newRow("converter") << QByteArray("1") << QByteArray("0") << true << false;
    QTest::newRow("cable") << QByteArray("0") << QByteArray("1") << false << true;
    // Values other than 0 and 1 must not upset the reading: "x" is no number, yet con_rs ends up
    // checked, the same outcome as with both keys set.
    QTest::newRow("other non-zero") << QByteArray("-1") << QByteArray("x") << false << true;
  }

  void connectionTypeIsReadUsbFirst() {
    QFETCH(QByteArray, usb);
    QFETCH(QByteArray, rs);
    QFETCH(bool, usbChecked);
    QFETCH(bool, rsChecked);
    writeBytes(m_config, replaced(replaced(kCreatedFile, "ConUsb=0", "ConUsb=" + usb), "ConRS=1",
                                  "ConRS=" + rs));
    SettingsStore dialogSettings(m_config);
    OptionsDialog dialog;
    FakeMainWindow window;
    startUp(dialogSettings, dialog, window);
    QCOMPARE(control<QRadioButton>(dialog, "con_usb")->isChecked(), usbChecked);
    QCOMPARE(control<QRadioButton>(dialog, "con_rs")->isChecked(), rsChecked);
    // With ConUsb=1 and ConRS=1 in the file, the settings give usbConverter false and serialCable
    // true, and the file then reads ConUsb=0 and ConRS=1. Start-up alone rewrites the keys; no
    // button is pressed.
    QCOMPARE(dialog.settings().usbConverter, usbChecked);
    QCOMPARE(dialog.settings().serialCable, rsChecked);
    // The keys are written back as the buttons hold them.
    QCOMPARE(readBytes(m_config),
             replaced(replaced(kCreatedFile, "ConUsb=0", usbChecked ? "ConUsb=1" : "ConUsb=0"),
                      "ConRS=1", rsChecked ? "ConRS=1" : "ConRS=0"));
  }

  // The connection controls don't wait for Ok: the file is compared after each change while the
  // dialog is still open.
  void connectionChangesAreWrittenAtOnce() {
    SettingsStore dialogSettings(m_config);
    OptionsDialog dialog;
    FakeMainWindow window;
    startUp(dialogSettings, dialog, window);
    dialog.show();
    auto* usb = control<QRadioButton>(dialog, "con_usb");
    auto* rs = control<QRadioButton>(dialog, "con_rs");
    QTest::mouseClick(usb, Qt::LeftButton);
    QVERIFY(usb->isChecked());
    QVERIFY(!rs->isChecked());
    // One click changes two keys, since checking one button unchecks the other. Both must be
    // written, or the next start would find both set.
    QCOMPARE(readBytes(m_config),
             replaced(replaced(kCreatedFile, "ConUsb=0", "ConUsb=1"), "ConRS=1", "ConRS=0"));

    auto* baud = control<QComboBox>(dialog, "con_br");
    baud->setFocus();
    // Uses keys rather than setCurrentIndex(), so the change arrives as a user's input does. Two
    // steps down from index 0 reach index 2, "38400".
    QTest::keyClick(baud, Qt::Key_Down);
    QTest::keyClick(baud, Qt::Key_Down);
    QCOMPARE(baud->currentText(), "38400");
    QCOMPARE(readBytes(m_config), replaced(replaced(replaced(kCreatedFile, "ConUsb=0", "ConUsb=1"),
                                                    "ConRS=1", "ConRS=0"),
                                           "ConBr=0", "ConBr=2"));
    QVERIFY(dialog.isVisible());

    QTest::mouseClick(rs, Qt::LeftButton);
    QVERIFY(!usb->isChecked());
    // Both connection keys are back at their created values, and the baud rate chosen in between
    // is kept.
    QCOMPARE(readBytes(m_config), replaced(kCreatedFile, "ConBr=0", "ConBr=2"));
  }

  // Cancel closes the dialog but does not reset its controls: the change stays in the running
  // program and is not written to the file.
  void cancelKeepsTheChangedControlsLive() {
    {
      // The inner block destroys this store and dialog before the next start is played, so
      // anything written on their way out would show up there.
      SettingsStore dialogSettings(m_config);
      OptionsDialog dialog;
      FakeMainWindow window;
      startUp(dialogSettings, dialog, window);
      dialog.show();
      QTest::mouseClick(control<QCheckBox>(dialog, "LogFunc"), Qt::LeftButton);
      QTest::mouseClick(control<QPushButton>(dialog, "CanelButton"), Qt::LeftButton);
      QVERIFY(!dialog.isVisible());
      QVERIFY(!dialog.settings().logFunctions);
      QVERIFY(!control<QCheckBox>(dialog, "LogFunc")->isChecked());
      QCOMPARE(readBytes(m_config), kCreatedFile);
    }
    SettingsStore nextStartSettings(m_config);
    OptionsDialog nextStart;
    FakeMainWindow window;
    startUp(nextStartSettings, nextStart, window);
    QVERIFY(nextStart.settings().logFunctions);
  }

  void okWritesTheDialogKeys() {
    SettingsStore dialogSettings(m_config);
    OptionsDialog dialog;
    FakeMainWindow window;
    startUp(dialogSettings, dialog, window);
    dialog.show();
    QTest::mouseClick(control<QCheckBox>(dialog, "LogParam"), Qt::LeftButton);
    QTest::mouseClick(control<QCheckBox>(dialog, "AutoLoad"), Qt::LeftButton);
    QTest::mouseClick(control<QCheckBox>(dialog, "AutoConnect"), Qt::LeftButton);
    // Setting the index from code is enough for these lists, because the file is not compared
    // until Ok has written it.
    control<QComboBox>(dialog, "AutoSaveTime")->setCurrentIndex(0);
    control<QComboBox>(dialog, "CommentLine")->setCurrentIndex(80);
    control<QComboBox>(dialog, "CommandHelp")->setCurrentIndex(2);
    QTest::mouseClick(control<QPushButton>(dialog, "OkButton"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    // Typed out in full instead of built from kCreatedFile, which also pins the order of the keys
    // and the line ends. The six controls changed above differ from the created file; the other
    // keys are unchanged.
    QCOMPARE(readBytes(m_config),
             "[Options]\r\n"
             "LogParameters=0\r\n"
             "LogFunctions=1\r\n"
             "AutoSave=1\r\n"
             "AutoSaveTime=0\r\n"
             "AutoLoad=0\r\n"
             "AutoLoadFile=c:\\\r\n"
             "DebugFile=1\r\n"
             "SaveComp=1\r\n"
             "CommentLine=80\r\n"
             "ProgQx0=0\r\n"
             "ProgQx1=0\r\n"
             "ProgQx2=0\r\n"
             "ProgQx3=0\r\n"
             "ProgQx4=0\r\n"
             "ProgQx5=0\r\n"
             "ProgQx6=0\r\n"
             "ProgQx7=0\r\n"
             "ProgQx8=0\r\n"
             "ProgQx9=0\r\n"
             "ProgQx10=0\r\n"
             "ProgQx11=0\r\n"
             "ProgQx12=0\r\n"
             "ProgQx13=0\r\n"
             "ProgQx14=0\r\n"
             "ProgQx15=0\r\n"
             "AutoConnect=1\r\n"
             "CommandHelp=2\r\n"
             "ConUsb=0\r\n"
             "ConRS=1\r\n"
             "ConCom=0\r\n"
             "ConBr=0\r\n");
    // The new column and interval act at the next start only.
    QCOMPARE(window.calls, QStringList({"autosave 1200000", "edge 50"}));
    // Reads back what Ok wrote. Interval index 0 gives 30000 ms, column index 80 gives 80,
    // AutoConnect=1 adds "connect", and AutoLoad=0 rules out a load.
    SettingsStore nextStartSettings(m_config);
    OptionsDialog nextStart;
    FakeMainWindow next;
    startUp(nextStartSettings, nextStart, next);
    QCOMPARE(next.calls, QStringList({"autosave 30000", "edge 80", "connect"}));
  }

  // The values lie outside their lists: 101, 5 and 3 are the first indices past the end, 9 is
  // further out for a list of seven, and -2 is below the start. Each list must then show no entry,
  // index -1.
  void indicesOutsideTheListsWork() {
    writeBytes(
        m_config,
        replaced(
            replaced(replaced(replaced(replaced(kCreatedFile, "AutoSaveTime=5", "AutoSaveTime=9"),
                                       "CommentLine=50", "CommentLine=101"),
                              "ConBr=0", "ConBr=5"),
                     "CommandHelp=0", "CommandHelp=3"),
            "ConCom=0", "ConCom=-2"));
    SettingsStore dialogSettings(m_config);
    OptionsDialog dialog;
    FakeMainWindow window;
    startUp(dialogSettings, dialog, window);
    for (const char* name : {"AutoSaveTime", "CommentLine", "con_br", "CommandHelp", "con_com"}) {
      QVERIFY2(control<QComboBox>(dialog, name)->currentIndex() == -1, name);
    }
    // Auto-save and the marker take the default interval and column; the link sets no baud rate
    // for -1 and the hint panel inserts nothing.
    QCOMPARE(window.calls, QStringList({"autosave 1200000", "edge 50"}));
    QCOMPARE(dialog.settings().baudIndex, -1);
    QCOMPARE(dialog.settings().insertionModeIndex, -1);

    // Written back as the lists hold them; the next start behaves the same.
    QTest::mouseClick(control<QPushButton>(dialog, "OkButton"), Qt::LeftButton);
    // The file now holds -1 in place of the original numbers. The next start therefore reads
    // different values and must still arrive at the same interval and column.
    const QByteArray file = readBytes(m_config);
    for (const char* line : {"AutoSaveTime=-1\r\n", "CommentLine=-1\r\n", "CommandHelp=-1\r\n",
                             "ConBr=-1\r\n", "ConCom=-1\r\n"}) {
      QVERIFY2(file.contains(line), line);
    }
    SettingsStore nextStartSettings(m_config);
    OptionsDialog nextStart;
    FakeMainWindow next;
    startUp(nextStartSettings, nextStart, next);
    QCOMPARE(next.calls, window.calls);
  }

  // Two ways to make the write fail that don't depend on file permissions, which a test run as
  // root would ignore.
  void unwritablePlaceIsReportedOncePerAction_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("parent is a file") << QStringLiteral("file parent");
    QTest::newRow("folder at the path") << QStringLiteral("folder");
  }

  // Follows the number of reports through a session: one for the start, one for the connection
  // click, none for the check box, one for Ok.
  void unwritablePlaceIsReportedOncePerAction() {
    QFETCH(QString, kind);
    QString path = m_config;
    if (kind == "folder") {
      QVERIFY(m_folder.mkpath(QStringLiteral("config.ini")));
    } else {
      writeBytes(m_folder.filePath(QStringLiteral("plain")), "a file");
      path = m_folder.filePath(QStringLiteral("plain/config.ini"));
    }
    const QString message = "Unable to write to " + path;

    SettingsStore dialogSettings(path);
    OptionsDialog dialog;
    QSignalSpy failures(&dialogSettings, &SettingsStore::writeFailed);
    FakeMainWindow window;
    startUp(dialogSettings, dialog, window);
    QCOMPARE(failures.count(), 1);
    // The signal's single argument is the full message, with the path exactly as it was given to
    // the store.
    QCOMPARE(failures.at(0).at(0).toString(), message);
    // The values a created file would hold stand: no connection attempt.
    QCOMPARE(window.calls, QStringList({"autosave 1200000", "edge 50"}));
    QVERIFY(dialog.settings() == qx::settings::createdOptions());

    dialog.show();
    QTest::mouseClick(control<QRadioButton>(dialog, "con_usb"), Qt::LeftButton);
    QCOMPARE(failures.count(), 2);
    // This click adds no report because the check box is not written until Ok. The count therefore
    // goes from 2 to 3 and not to 4.
    QTest::mouseClick(control<QCheckBox>(dialog, "LogFunc"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(dialog, "OkButton"), Qt::LeftButton);
    QCOMPARE(failures.count(), 3);
    QCOMPARE(failures.at(2).at(0).toString(), message);
    // After a failed write the dialog stays open and keeps the user's changes, so Ok can be
    // pressed again.
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.settings().logFunctions);
    QVERIFY(dialog.settings().usbConverter);

    // At exit the application shows what keeping the auto-load name returns.
    QVERIFY(dialogSettings.keepAutoLoadFile(QString()).ok());
    // An empty name leaves nothing to write and succeeds even here. A real name fails, and the
    // error comes back as the return value.
    QCOMPARE(
        QString::fromStdString(
            dialogSettings.keepAutoLoadFile(m_folder.filePath(QStringLiteral("motion.txt"))).error),
        message);
    // keepAutoLoadFile() does not emit writeFailed, so a caller that ignores its result loses the
    // error.
    QCOMPARE(failures.count(), 3);
    // The failed call left the old name in the store: its options did not run ahead of the file.
    QVERIFY(dialogSettings.options().autoLoadFile == "c:\\");
    // Nothing was created at the path: it is still the folder in one row and still empty in the
    // other.
    QVERIFY(QFileInfo(m_config).isDir() || !QFileInfo::exists(m_config));
  }

  void fileLostWhileRunningKeepsTheSettings() {
    SettingsStore dialogSettings(m_config);
    OptionsDialog dialog;
    QSignalSpy failures(&dialogSettings, &SettingsStore::writeFailed);
    FakeMainWindow window;
    startUp(dialogSettings, dialog, window);
    // Removing the file would not be enough, since the store can create a missing one. A folder of
    // the same name makes the write fail.
    QVERIFY(QFile::remove(m_config));
    QVERIFY(m_folder.mkpath(QStringLiteral("config.ini")));

    dialog.show();
    QTest::mouseClick(control<QCheckBox>(dialog, "DebugFile"), Qt::LeftButton);
    control<QComboBox>(dialog, "CommentLine")->setCurrentIndex(64);
    QTest::mouseClick(control<QPushButton>(dialog, "OkButton"), Qt::LeftButton);
    QCOMPARE(failures.count(), 1);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.settings().debugFile);
    QCOMPARE(dialog.settings().commentLineIndex, 64);
  }

  void garbageFileGivesTheDefaults() {
    QByteArray garbage;
    // 7919 is odd, so the bytes run through all 256 values every 256 steps, zero bytes and line
    // ends included. The largest product, about 554 million, still fits an int.
    for (int i = 0; i < 70000; ++i) garbage.append(char((i * 7919) % 256));
    // Ends in a section header that is never closed, followed by two million characters without a
    // line end.
    garbage.append("\n[Opt");
    garbage.append(QByteArray(2'000'000, 'A'));
    writeBytes(m_config, garbage);
    SettingsStore dialogSettings(m_config);
    OptionsDialog dialog;
    QSignalSpy failures(&dialogSettings, &SettingsStore::writeFailed);
    FakeMainWindow window;
    startUp(dialogSettings, dialog, window);
    QCOMPARE(failures.count(), 0);
    // These are the plain defaults and not createdOptions(): the file exists but holds no usable
    // key. AutoConnect counts as on when missing, hence the "connect" below.
    QVERIFY(dialog.settings() == qx::settings::Options{});
    QCOMPARE(window.calls, QStringList({"autosave 1200000", "edge 50", "connect"}));
    const QByteArray file = readBytes(m_config);
    // Foreign content is kept byte for byte in front. Start-up appends a new section with the four
    // connection keys alone, here with plain line feeds.
    QVERIFY(file.startsWith(garbage));
    QVERIFY(file.endsWith("[Options]\nConUsb=0\nConRS=1\nConCom=0\nConBr=0\n"));
  }

  void connectionBoxFollowsTheLink() {
    OptionsDialog dialog;
    // Qt disables a group's children along with the group. AutoConnect is not inside BoxCon, so it
    // stays usable.
    dialog.setConnectionBoxEnabled(false);
    QVERIFY(!control<QGroupBox>(dialog, "BoxCon")->isEnabled());
    QVERIFY(!control<QRadioButton>(dialog, "con_usb")->isEnabled());
    QVERIFY(!control<QComboBox>(dialog, "con_br")->isEnabled());
    QVERIFY(!control<QComboBox>(dialog, "con_device")->isEnabled());
    QVERIFY(control<QCheckBox>(dialog, "AutoConnect")->isEnabled());
    dialog.setConnectionBoxEnabled(true);
    QVERIFY(control<QRadioButton>(dialog, "con_usb")->isEnabled());
  }

  void autoLoadFileIsStoredAtExit() {
    // The path holds bytes that are not valid UTF-8, and unknown keys and a further section follow
    // the known ones. All of it has to survive being read and written.
    const QByteArray windowsFile =
        replaced(kCreatedFile, "AutoLoadFile=c:\\", "AutoLoadFile=C:\\Programy\\o\xB9\xE6.txt") +
        "Top=-4\r\nLeft=20\r\n\r\n[Other]\r\nKeep=1\r\n";
    writeBytes(m_config, windowsFile);
    {
      SettingsStore dialogSettings(m_config);
      OptionsDialog dialog;
      FakeMainWindow window;
      startUp(dialogSettings, dialog, window);
      QVERIFY(dialog.settings().autoLoadFile == "C:\\Programy\\o\xB9\xE6.txt");
      // A never-saved program keeps the older path.
      QVERIFY(dialogSettings.keepAutoLoadFile(QString()).ok());
    }
    // A complete start and exit leaves the file identical to the last byte.
    QCOMPARE(readBytes(m_config), windowsFile);

    const QString program = m_folder.filePath(QStringLiteral("motion.txt"));
    // The program has to exist, or the next start below would skip loading it.
    writeBytes(program, "SetVmax(1,100)\n");
    {
      SettingsStore dialogSettings(m_config);
      OptionsDialog dialog;
      FakeMainWindow window;
      startUp(dialogSettings, dialog, window);
      QVERIFY(dialogSettings.keepAutoLoadFile(program).ok());
      QVERIFY(dialogSettings.options().autoLoadFile == program.toStdString());
    }
    QCOMPARE(readBytes(m_config), replaced(windowsFile, "AutoLoadFile=C:\\Programy\\o\xB9\xE6.txt",
                                           "AutoLoadFile=" + program.toLocal8Bit()));
    SettingsStore nextStartSettings(m_config);
    OptionsDialog nextStart;
    FakeMainWindow window;
    startUp(nextStartSettings, nextStart, window);
    // value(0) gives an empty text when no call was recorded, so the comparison fails cleanly
    // instead of reading past the end of the list.
    QCOMPARE(window.calls.value(0), "load " + program);
  }

  void deviceIsChosenFromTheListOrTyped() {
    // The source below captures this list by reference, so a port appended later appears at the
    // next listing, as if it had just been plugged in.
    QList<SerialPortEntry> ports = {{"/dev/ttyUSB0", "UsbToRs485"}};
    int listings = 0;
    SettingsStore dialogSettings(m_config);
    OptionsDialog dialog;
    dialog.setSerialPortSource([&] {
      ++listings;
      return ports;
    });
    FakeMainWindow window;
    startUp(dialogSettings, dialog, window);
    dialog.show();
    auto* device = control<QComboBox>(dialog, "con_device");
    QCOMPARE(items(device), QStringList({"/dev/ttyUSB0  UsbToRs485"}));
    // A listed port is not chosen by itself: the field stays empty until the user picks or types a
    // device.
    QCOMPARE(device->currentText(), QString());

    ports.append(SerialPortEntry{"/dev/ttyACM0", ""});
    // The number of listings so far is left open; what counts is that opening the popup asks
    // exactly once more.
    const int before = listings;
    device->showPopup();
    QCOMPARE(listings, before + 1);
    QCOMPARE(items(device), QStringList({"/dev/ttyUSB0  UsbToRs485", "/dev/ttyACM0"}));
    device->hidePopup();
    QCOMPARE(readBytes(m_config), kCreatedFile);  // nothing set yet

    // setCurrentIndex() does not emit activated(), which Qt keeps for a user's choice, so the
    // signal is sent by hand.
    device->setCurrentIndex(0);
    emit device->activated(0);
    // The entry reads "/dev/ttyUSB0  UsbToRs485", but the path alone is taken and stored.
    // ConDevice is not in the created file and is added as its last key.
    QCOMPARE(dialog.devicePath(), "/dev/ttyUSB0");
    QCOMPARE(readBytes(m_config), kCreatedFile + "ConDevice=/dev/ttyUSB0\r\n");

    // Selects the old text so that typing replaces it. The editingFinished() sent below stands for
    // leaving the field.
    device->lineEdit()->selectAll();
    QTest::keyClicks(device->lineEdit(), "/tmp/qx-pty");
    emit device->lineEdit()->editingFinished();
    QCOMPARE(dialog.devicePath(), "/tmp/qx-pty");
    QVERIFY(dialog.settings().devicePath == "/tmp/qx-pty");
    QCOMPARE(readBytes(m_config), kCreatedFile + "ConDevice=/tmp/qx-pty\r\n");

    // Refreshing the list keeps the typed path.
    device->showPopup();
    device->hidePopup();
    QCOMPARE(dialog.devicePath(), "/tmp/qx-pty");

    SettingsStore nextStartSettings(m_config);
    OptionsDialog nextStart;
    // No port is listed at this start, yet the stored path must remain: a device need not be in
    // the list to be kept.
    nextStart.setSerialPortSource([] { return QList<SerialPortEntry>(); });
    FakeMainWindow next;
    startUp(nextStartSettings, nextStart, next);
    QCOMPARE(nextStart.devicePath(), "/tmp/qx-pty");
    QCOMPARE(readBytes(m_config), kCreatedFile + "ConDevice=/tmp/qx-pty\r\n");
  }

  // Start-up reads before the dialog exists: the core's idea of what the controls hold must be
  // what they do hold.
  void controlsHoldWhatTheStoreExpects() {
    OptionsDialog dialog;
    qx::settings::Options options;
    // Puts the options into the controls, reads them back and compares with the prediction of
    // heldByControls(). A failed check leaves this lambda only, so the later ones still run.
    const auto check = [&](const char* what) {
      dialog.setSettings(options);
      QVERIFY2(dialog.settings() == qx::settings::heldByControls(options), what);
    };
    check("defaults");
    options = qx::settings::createdOptions();
    check("created");
    // The numbers sit around the ends of the lists, which have 3, 5, 7, 9 and 101 entries. One
    // index goes into all five at once: 5 is valid for AutoSaveTime, CommentLine and con_com but
    // outside CommandHelp and con_br.
    for (const int index : {-7, -1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 100, 101, 1000}) {
      options.autoSaveIndex = options.commentLineIndex = options.insertionModeIndex =
          options.comPortIndex = options.baudIndex = index;
      check(qPrintable(QString::number(index)));
    }
    // Covers all four combinations, including both and neither. The indices still stand at 1000
    // from the loop above.
    for (const bool usb : {false, true}) {
      for (const bool cable : {false, true}) {
        options.usbConverter = usb;
        options.serialCable = cable;
        check("connection type");
      }
    }
    // The blank in front and the tab behind make sure that the dialog and the prediction treat
    // surrounding white space alike.
    options.devicePath = " /dev/ttyUSB1\t";
    options.simulatedModules = {2, 5};
    options.stimulusFile = "inputs.txt";
    check("device and simulation");
  }

  // What the store keeps on its own is not undone by a later edit in the dialog.
  void editsKeepWhatTheStoreKeptMeanwhile() {
    SettingsStore store(m_config);
    OptionsDialog dialog;
    FakeMainWindow window;
    startUp(store, dialog, window);
    const QString program = m_folder.filePath(QStringLiteral("motion.txt"));
    // These three calls change the store after the dialog was filled. A later write that took
    // every value from the dialog would bring back the old ones.
    QVERIFY(store.keepAutoLoadFile(program).ok());
    QVERIFY(store.keepSimulatedModules({3, 7}).ok());
    QVERIFY(store.keepStimulusFile(m_folder.filePath(QStringLiteral("inputs.txt"))).ok());
    dialog.show();
    QTest::mouseClick(control<QCheckBox>(dialog, "LogFunc"), Qt::LeftButton);
    QTest::mouseClick(control<QRadioButton>(dialog, "con_usb"), Qt::LeftButton);
    // The store sees the unchecked box at once, without Ok. The file does not: the text expected
    // below still has the created LogFunctions value, while the connection keys are already
    // written.
    QVERIFY(!store.options().logFunctions);
    QVERIFY(store.options().usbConverter);
    QVERIFY(store.options().autoLoadFile == program.toStdString());
    QVERIFY(store.options().simulatedModules == std::vector<std::uint8_t>({3, 7}));
    QVERIFY(store.options().stimulusFile ==
            m_folder.filePath(QStringLiteral("inputs.txt")).toStdString());
    QCOMPARE(readBytes(m_config),
             replaced(replaced(replaced(kCreatedFile, "AutoLoadFile=c:\\",
                                        "AutoLoadFile=" + program.toLocal8Bit()),
                               "ConUsb=0", "ConUsb=1"),
                      "ConRS=1", "ConRS=0") +
                 "SimModules=3,7\r\nSimInputs=" +
                 m_folder.filePath(QStringLiteral("inputs.txt")).toLocal8Bit() + "\r\n");
  }
};

// Supplies main() with an application object and runs the cases. The .moc include after it is
// needed because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(OptionsDialogTest)
#include "options_dialog_test.moc"

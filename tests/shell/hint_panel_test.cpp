#include <Qsci/qsciscintilla.h>

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "shell/assist/CommandPicture.h"
#include "shell/assist/HintPanel.h"
#include "shell/assist/ParameterDialog.h"

using qx::shell::CommandPicture;
using qx::shell::HintPanel;
using qx::shell::ParameterDialog;

namespace {

const QString kLinearNote = QString::fromUtf8(
    "Jednostki parametrów dla ruchu liniowego są wrażone odpowiednio w (mm), (mm/s), (mm/s^2)");
const QString kRotaryNote = QString::fromUtf8(
    "Jednostki parametrów dla ruchu obrotowego są wrażone odpowiednio w (obr), (obr/s), "
    "(obr/s^2)");

QString insertButtonName(int id) {
  return id == 18 ? QStringLiteral("b18") : QStringLiteral("ba%1").arg(id, 2, 10, QChar('0'));
}

QStringList labelTexts(const QWidget& window) {
  QStringList texts;
  for (const QLabel* label : window.findChildren<QLabel*>()) texts << label->text();
  return texts;
}

}  // namespace

class HintPanelTest : public QObject {
  Q_OBJECT

  // A fresh editor, dialog and panel per test; `m_mode` is what the options list would hold.
  std::unique_ptr<QsciScintilla> m_editor;
  std::unique_ptr<ParameterDialog> m_dialog;
  std::unique_ptr<HintPanel> m_panel;
  int m_mode = 0;

  template <typename T>
  T* child(QWidget* window, const QString& name) {
    T* found = window->findChild<T*>(name);
    if (found == nullptr) qFatal("no child %s", qPrintable(name));
    return found;
  }

  void click(int id) { child<QPushButton>(m_panel.get(), insertButtonName(id))->click(); }

  QLineEdit* param(int number) {
    return child<QLineEdit>(m_dialog.get(), QStringLiteral("param%1").arg(number));
  }

 private slots:
  void init() {
    m_mode = 0;
    m_editor = std::make_unique<QsciScintilla>();
    m_editor->setUtf8(true);
    m_editor->resize(400, 300);
    m_dialog = std::make_unique<ParameterDialog>(m_editor.get());
    m_panel = std::make_unique<HintPanel>(
        m_editor.get(), [this] { return m_mode; }, m_dialog.get());
    m_editor->show();
    m_panel->show();
  }

  void cleanup() {
    m_panel.reset();
    m_dialog.reset();
    m_editor.reset();
  }

  void windowAndButtonPlaces() {
    QCOMPARE(m_panel->objectName(), QString("TFProg"));
    QCOMPARE(m_panel->windowTitle(), QString("Podpowiedzi"));
    QCOMPARE(m_panel->size(), QSize(549, 911));
    QVERIFY(m_panel->windowFlags() & Qt::WindowStaysOnTopHint);

    const QList<QList<int>> groups = {
        {0, 1, 2, 3, 25},           {15, 16, 17, 18, 23, 24, 27}, {19, 20, 21},
        {4, 5, 6, 7, 28, 8, 9, 10}, {11, 12, 13, 14, 22, 26},     {29, 30, 31}};
    const int tops[] = {8, 144, 328, 416, 624, 784};
    const QStringList names = {
        "CfgDriver", "SetVmin",   "SetVmax", "SetAmax",   "MotorEnable", "MotorDisable",
        "SetVdest",  "SetXdest",  "GoHome",  "Brake",     "Stop",        "SetOut",
        "SetVal",    "IncVal",    "DecVal",  "Label",     "Jump",        "JumpInput",
        "JumpVal",   "WaitTime",  "WaitMsg", "WaitInput", "SendMsg",     "JumpNotVal",
        "Interrupt", "CfgPower",  "End",     "JumpMsg",   "SetXmove",    "Return",
        "IntEnable", "IntDisable"};
    for (int group = 0; group < groups.size(); ++group) {
      for (int row = 0; row < groups[group].size(); ++row) {
        const int id = groups[group][row];
        const int top = tops[group] + 24 * row;
        auto* insert = child<QPushButton>(m_panel.get(), insertButtonName(id));
        auto* name =
            child<QPushButton>(m_panel.get(), QStringLiteral("bn%1").arg(id, 2, 10, QChar('0')));
        QCOMPARE(insert->geometry(), QRect(8, top, 25, 25));
        QCOMPARE(name->geometry(), QRect(32, top, 113, 25));
        QCOMPARE(name->text(), names[id] + "()");
        QVERIFY(name->font().bold());
      }
    }
    QVERIFY(m_panel->findChild<QPushButton*>("ba18") == nullptr);

    QCOMPARE(child<QGroupBox>(m_panel.get(), "GroupBox1")->geometry(), QRect(152, 2, 385, 720));
    QCOMPARE(child<QFrame>(m_panel.get(), "Shape")->geometry(), QRect(13, 62, 356, 100));
    QCOMPARE(child<QPlainTextEdit>(m_panel.get(), "func_desc")->geometry(),
             QRect(13, 184, 356, 233));
    QCOMPARE(child<QPlainTextEdit>(m_panel.get(), "func_param")->geometry(),
             QRect(13, 440, 356, 185));
    QCOMPARE(child<QLabel>(m_panel.get(), "func_name")->font().pixelSize(), 19);
    QVERIFY(labelTexts(*m_panel).contains(kLinearNote));
    QVERIFY(labelTexts(*m_panel).contains(kRotaryNote));
    // Nothing chosen yet: no rectangle, no picture.
    QVERIFY(child<QFrame>(m_panel.get(), "Shape")->isHidden());
    for (const auto* picture : m_panel->findChildren<CommandPicture*>())
      QVERIFY(picture->isHidden());
    QCOMPARE(m_panel->findChildren<CommandPicture*>().size(), 27);
  }

  void helpOfACommand_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("description");
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<QString>("picture");  // empty: none
    QTest::addColumn<QColor>("colour");
    const QColor amber(255, 204, 0);
    const QColor navy(0, 51, 102);
    QTest::newRow("MotorEnable")
        << 4 << "MotorEnable()"
        << QStringList{QString::fromUtf8("Ustawienie sygnału ENABLE\t\t\t\t\t"), "",
                       QString::fromUtf8("Funkcja umożliwia ustawienie sygnału ENABLE sterownika "
                                         "w stan aktywny")}
        << QStringList{"MotorEnable(A)       ", "", "A - Adres Quexa/silnika ", "    [0:15] "}
        << "img04" << amber;
    QTest::newRow("CfgDriver")
        << 0 << "CfgDriver()"
        << QStringList{QString::fromUtf8("Konfiguracja podziału kroku dla sterownika "), "",
                       QString::fromUtf8("Funkcja umożliwia ustawienie podziału krokowego z jakim "
                                         "ma pracować sterownik. "),
                       QString::fromUtf8(
                           "Funkcja ta powinna być umieszczona na początku programu.")}
        << QStringList{"CfgDriver(A,B)     ",
                       "",
                       "A - Adres Quexa/silnika ",
                       "    [0:15] ",
                       QString::fromUtf8("B - Podział kroku                           "),
                       "    [2,8,16,32,64,10,20,40]"}
        << "img00" << amber;
    QTest::newRow("IncVal")
        << 13 << "IncVal()"
        << QStringList{QString::fromUtf8("Inkrementuj zmienną\t\t\t\t\t\t"), "",
                       QString::fromUtf8("Funkcja umożliwia inkrementację (zwiększenie o 1) "
                                         "określonej zmiennej w pamięci.")}
        << QStringList{"IncVal(A,B)     ", "", "A - Adres Quexa/silnika ", "    [0:15] ",
                       QString::fromUtf8("B - Zmienna w pamięci                       ")}
        << "img13" << navy;
    QTest::newRow("SetXmove shows the picture of SetXdest")
        << 28 << "SetXmove()"
        << QStringList{QString::fromUtf8("Ustawienie pozycji zadanej (względnej)\t\t"), "",
                       QString::fromUtf8("Funkcja umożliwia ustawienie pozycji względnej jaką ma "
                                         "osiągnąć silnik oraz automatyczne przejście w tryb "
                                         "regulacji położenia")}
        << QStringList{"SetXmove(A,B)     ",
                       "",
                       "A - Adres Quexa/silnika ",
                       "    [0:15] ",
                       QString::fromUtf8("B - Pozycja zadana (względna)               "),
                       "    [-3000.0 : 3000.0]"}
        << "img07" << amber;
    QTest::newRow("JumpMsg has no picture")
        << 27 << "JumpMsg()"
        << QStringList{QString::fromUtf8("Skok jeśli wiadomość\t\t\t\t\t\t"), "",
                       QString::fromUtf8("Funkcja umożliwia wykonanie skoku do określonej etykiety "
                                         "pod warunkiem, że został wczesiej wysłany komunikat "
                                         "przez inny moduł.")}
        << QStringList{"JumpMsg(A,B,C)   ",
                       "",
                       "A - Adres Quexa/silnika ",
                       "    [0:15] ",
                       QString::fromUtf8("B - Etykieta do której ma by wykanany skok  "),
                       "    [max. 4 znaki]             ",
                       QString::fromUtf8("C - Dowolna wiadomość                       "),
                       "    [max. 4 znaki]"}
        << "" << navy;
    QTest::newRow("IntDisable has no picture")
        << 31 << "IntDisable()"
        << QStringList{QString::fromUtf8("Zablokuj przerwanie\t                    "), "",
                       QString::fromUtf8("Funkcja umożliwia zablokowanie danego przerwania.")}
        << QStringList{"IntDisable(A,B)     ",
                       "",
                       "A - Adres Quexa/silnika ",
                       "    [0:15] ",
                       QString::fromUtf8("B - Adres wejścia                           "),
                       "    [1, 2]"}
        << "" << amber;
  }

  void helpOfACommand() {
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(QStringList, description);
    QFETCH(QStringList, parameters);
    QFETCH(QString, picture);
    QFETCH(QColor, colour);

    // Another command first, so that what it showed must go away.
    child<QPushButton>(m_panel.get(), "bn17")->click();
    child<QPushButton>(m_panel.get(), QStringLiteral("bn%1").arg(id, 2, 10, QChar('0')))->click();

    QCOMPARE(child<QLabel>(m_panel.get(), "func_name")->text(), name);
    QCOMPARE(child<QPlainTextEdit>(m_panel.get(), "func_desc")->toPlainText(),
             description.join('\n'));
    QCOMPARE(child<QPlainTextEdit>(m_panel.get(), "func_param")->toPlainText(),
             parameters.join('\n'));
    auto* shape = child<QFrame>(m_panel.get(), "Shape");
    QVERIFY(shape->isVisible());
    QCOMPARE(shape->palette().color(QPalette::Window), colour);

    for (auto* shown : m_panel->findChildren<CommandPicture*>()) {
      QCOMPARE(shown->isVisible(), shown->objectName() == picture);
      if (shown->objectName() != picture) continue;
      QCOMPARE(shown->pos(), QPoint(40, 62));
      QCOMPARE(shown->height(), 100);
      QVERIFY(shown->width() == 200 || shown->width() == 265);
      // Its background is the rectangle's colour.
      QCOMPARE(shown->grab().toImage().pixelColor(1, 1), colour);
    }
  }

  void picturesAnimateOnlyWhileShown() {
    child<QPushButton>(m_panel.get(), "bn02")->click();
    auto* picture = child<CommandPicture>(m_panel.get(), "img02");
    QVERIFY(picture->isAnimating());
    QVERIFY(QTest::qWaitFor([picture] { return picture->frame() > 2; }));

    m_panel->close();  // the close box only hides the panel
    QVERIFY(m_panel->isHidden());
    QVERIFY(!picture->isAnimating());
    m_panel->show();
    QVERIFY(picture->isAnimating());

    child<QPushButton>(m_panel.get(), "bn11")->click();
    QVERIFY(!picture->isAnimating());
    QVERIFY(child<CommandPicture>(m_panel.get(), "img11")->isAnimating());
    for (auto* other : m_panel->findChildren<CommandPicture*>()) {
      if (other->objectName() != "img11") QVERIFY(!other->isAnimating());
    }
  }

  void insertion_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blank, empty editor") << 0 << 2 << "" << 0 << 0 << "SetVmax() ";
    QTest::newRow("blank, caret mid-line")
        << 0 << 9 << "SetVmin(1,2)" << 0 << 6 << "Brake() SetVmin(1,2)";
    QTest::newRow("blank, caret line only") << 0 << 10 << "A\nB\nC" << 1 << 1 << "A\nStop() B\nC";
    QTest::newRow("commas, one parameter") << 1 << 4 << "" << 0 << 0 << "MotorEnable() ";
    QTest::newRow("commas, two parameters") << 1 << 2 << "" << 0 << 0 << "SetVmax(,) ";
    QTest::newRow("commas, four parameters") << 1 << 17 << "" << 0 << 0 << "JumpInput(,,,) ";
    QTest::newRow("b18 inserts JumpVal") << 1 << 18 << "End(0)" << 0 << 3 << "JumpVal(,,,) End(0)";
    QTest::newRow("commas, last line") << 1 << 31 << "x\ny" << 1 << 0 << "x\nIntDisable(,) y";
    QTest::newRow("no mode chosen") << -1 << 2 << "End(0)" << 0 << 0 << "End(0)";
    QTest::newRow("unknown mode") << 3 << 2 << "End(0)" << 0 << 0 << "End(0)";
  }

  void insertion() {
    QFETCH(int, mode);
    QFETCH(int, id);
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, expected);
    m_editor->setText(text);
    m_editor->setCursorPosition(line, column);
    m_mode = mode;
    click(id);
    QCOMPARE(m_editor->text(), expected);
    QCOMPARE(m_editor->lines(), static_cast<int>(text.count('\n') + 1));
    int caretLine = -1;
    int caretColumn = -1;
    m_editor->getCursorPosition(&caretLine, &caretColumn);
    QCOMPARE(caretLine, line);
    QCOMPARE(caretColumn, column);
    QVERIFY(m_dialog->isHidden());
  }

  void dialogWindow() {
    QCOMPARE(m_dialog->objectName(), QString("TFCommand"));
    QCOMPARE(m_dialog->windowTitle(), QString("Komendy"));
    QCOMPARE(m_dialog->size(), QSize(316, 313));
    QVERIFY(m_dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(m_dialog->windowType(), Qt::Tool);
    QVERIFY(!m_dialog->isModal());
    QVERIFY(m_dialog->isHidden());
    QCOMPARE(child<QGroupBox>(m_dialog.get(), "GroupBox")->geometry(), QRect(0, 0, 313, 201));
    auto* cancel = child<QPushButton>(m_dialog.get(), "CanelButton");
    auto* ok = child<QPushButton>(m_dialog.get(), "OkButton");
    QCOMPARE(cancel->text(), QString("&Anuluj"));
    QCOMPARE(ok->text(), QString("&Ok"));
    QCOMPARE(cancel->geometry(), QRect(160, 207, 75, 25));
    QCOMPARE(ok->geometry(), QRect(240, 207, 75, 25));
    for (int number = 1; number <= 4; ++number) {
      QCOMPARE(param(number)->geometry(), QRect(16, 40 * number, 289, 21));
      auto* label = child<QLabel>(m_dialog.get(), QStringLiteral("param%1Label").arg(number));
      QCOMPARE(label->geometry().bottom() + 1 + 3, 40 * number);  // 3 px above its box
    }
    QVERIFY(labelTexts(*m_dialog).contains(kLinearNote));
    QVERIFY(labelTexts(*m_dialog).contains(kRotaryNote));
  }

  void dialogLabels_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("labels");  // of the shown boxes
    const QString address = "Adres Quexa/silnika  [0:15]";
    QTest::newRow("MotorEnable") << 4 << QStringList{address};
    QTest::newRow("CfgDriver") << 0
                               << QStringList{address,
                                              QString::fromUtf8("Podział kroku sterownika")};
    QTest::newRow("SetAmax") << 3
                             << QStringList{
                                    address,
                                    QString::fromUtf8("Przyspieszenie maksymalne [0.2 : 600.0]")};
    QTest::newRow("SetOut") << 11
                            << QStringList{address, QString::fromUtf8("Adres wyjścia [1, 2]"),
                                           QString::fromUtf8("Nowy stan wyjścia [on, off]")};
    QTest::newRow("Interrupt")
        << 24
        << QStringList{address,
                       QString::fromUtf8("Etykieta do której ma by wykanany skok [max. 4 znaki]"),
                       QString::fromUtf8("Adres wejścia [1, 2]"),
                       QString::fromUtf8("Typ zbocza [falling, rising lub falling_rising]")};
    QTest::newRow("JumpMsg")
        << 27
        << QStringList{address,
                       QString::fromUtf8("Etykieta do której ma by wykanany skok [max. 4 znaki]"),
                       QString::fromUtf8("Dowolna wiadomość [max. 4 znaki]")};
    QTest::newRow("IntEnable") << 30
                               << QStringList{address, QString::fromUtf8("Adres wejścia [1, 2]")};
  }

  void dialogLabels() {
    QFETCH(int, id);
    QFETCH(QStringList, labels);
    m_mode = 2;
    click(17);  // four boxes first, so that unused ones must be hidden again
    click(id);
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(child<QGroupBox>(m_dialog.get(), "GroupBox")->title(),
             child<QPushButton>(m_panel.get(), QStringLiteral("bn%1").arg(id, 2, 10, QChar('0')))
                 ->text()
                 .chopped(2));
    for (int number = 1; number <= 4; ++number) {
      auto* label = child<QLabel>(m_dialog.get(), QStringLiteral("param%1Label").arg(number));
      const bool shown = number <= labels.size();
      QCOMPARE(param(number)->isVisible(), shown);
      QCOMPARE(label->isVisible(), shown);
      if (shown) QCOMPARE(label->text(), labels[number - 1]);
    }
    QCOMPARE(m_editor->text(), QString());  // nothing inserted before OK
  }

  void dialogOk_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("SetVmax") << 2 << QStringList{"3", "120.5"} << "SetVmax(3,120.5)End(0)";
    QTest::newRow("empty box") << 2 << QStringList{"3", ""} << "SetVmax(3,)End(0)";
    QTest::newRow("WaitInput, two commas")
        << 21 << QStringList{"1", "2", "on"} << "WaitInput(1,2,on)End(0)";
    QTest::newRow("one parameter") << 26 << QStringList{"7"} << "End(7)End(0)";
    QTest::newRow("unchecked values")
        << 24 << QStringList{"99", "too_long", "x", "up"} << "Interrupt(99,too_long,x,up)End(0)";
  }

  void dialogOk() {
    QFETCH(int, id);
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    m_editor->setText("% first\nEnd(0)\n% last");
    m_editor->setCursorPosition(0, 3);
    m_mode = 2;
    click(id);
    for (int i = 0; i < values.size(); ++i) QTest::keyClicks(param(i + 1), values[i]);
    // The line that holds the caret at OK receives the text.
    m_editor->setCursorPosition(1, 2);
    child<QPushButton>(m_dialog.get(), "OkButton")->click();
    QCOMPARE(m_editor->text(), "% first\n" + expected + "\n% last");
    QVERIFY(m_dialog->isHidden());
    QCOMPARE(m_editor->window()->focusWidget(), m_editor.get());
  }

  void dialogIsPreparedAnewEachTime() {
    m_mode = 2;
    click(2);
    QTest::keyClicks(param(1), "5");
    QTest::keyClicks(param(2), "1.5");
    click(11);  // while the dialog is open
    QCOMPARE(child<QGroupBox>(m_dialog.get(), "GroupBox")->title(), QString("SetOut"));
    for (int number = 1; number <= 3; ++number) QCOMPARE(param(number)->text(), QString());
    QVERIFY(param(3)->isVisible());
    QTest::keyClicks(param(1), "0");
    QTest::keyClicks(param(2), "1");
    QTest::keyClicks(param(3), "off");
    QCOMPARE(m_dialog->commandText(), QString("SetOut(0,1,off)"));
  }

  void dialogCancel() {
    m_editor->setText("End(0)");
    m_mode = 2;
    click(2);
    QTest::keyClicks(param(1), "5");
    child<QPushButton>(m_dialog.get(), "CanelButton")->click();
    QVERIFY(m_dialog->isHidden());
    QCOMPARE(m_editor->text(), QString("End(0)"));
    // The dialog keeps its command and values until prepared again.
    QCOMPARE(m_dialog->commandText(), QString("SetVmax(5,)"));
  }
};

QTEST_MAIN(HintPanelTest)
#include "hint_panel_test.moc"

// New, Open, Save, Save as, auto-save and auto-load with real files, the prompts answered by
// the test.

#include <Qsci/qsciscintilla.h>

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include "ScriptedPrompts.h"
#include "shell/window/MainWindow.h"
#include "shell/window/ProgramDocument.h"
#include "shell/window/ReportPane.h"

using namespace qx::shell;
using qx::shell::test::ScriptedPrompts;

// Drives a real MainWindow and its document through opening, saving, auto-saving, auto-loading and
// clearing programs, with files in a temporary folder that belongs to the running case. A case
// queues the replies the prompts will give, calls the document, then compares the recorded
// prompts, the window's title, status and text, and the bytes on disk. Replies have to be queued
// before the call, because the document asks while the call is running. The window, its prompts
// and the folder are shared through the test object, and are built before and torn down after each
// data row, so no row sees another's state.
Q_DECLARE_METATYPE(qx::shell::EncodingChoice)

namespace {

const QString kSaveQuestion = "Do you want to save the current program?";
const QString kReplaceQuestion =
    "The file already exists. \n\rDo you want to replace the existing file?";
const QString kPolish = QStringLiteral("% Zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ");

// Encodes with Qt's own converter, so expected bytes don't come from the code under test. The name
// must be one the Qt build has a converter for, since windows-1250 isn't among the UTF and Latin-1
// encodings built into it.
QByteArray windows1250(const QString& text) {
  QStringEncoder encoder("windows-1250");
  return encoder.encode(text);
}

// True only if the file opened and took all the bytes. WriteOnly truncates, so existing content is
// replaced, and the QFile closes on return, which flushes the data before the program reads it.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that can't be opened yields a marker instead of an empty array, so a missing file can't
// pass for an empty one in a comparison.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The title as expected once a program has a name, with two spaces on either side of the dash;
// QCOMPARE is exact about them.
QString titleFor(const QString& path) { return "QX editor  -  [" + path + "]"; }

}  // namespace

// Qt Test finds the private slots through the meta-object. A slot ending in _data fills the table
// for the slot of the same name, which then runs once per row with init() and cleanup() around it.
class ProgramFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void openAndSaveUnchangedComeBackByteForByte_data();
  void openAndSaveUnchangedComeBackByteForByte();
  void editedTextKeepsTheFileEncodingAndLineBreak();
  void aCharacterWindows1250LacksAsksHowToSave_data();
  void aCharacterWindows1250LacksAsksHowToSave();
  void lineBreakOfTheLastFileReadOutlivesNew();
  void savePromptBeforeReplacingTheText_data();
  void savePromptBeforeReplacingTheText();
  void newClearsEverythingButTheCompiledData();
  void openClearsThePreviewsAndTheReport();
  void openDialogDismissed();
  void saveAsDialogDismissed();
  void saveOfAnUntitledProgramIsSaveAs();
  void overwriteQuestion_data();
  void overwriteQuestion();
  void progressSweepsAndReturnsToZero();
  void unreadableFileLeavesTheEditorAsItWas_data();
  void unreadableFileLeavesTheEditorAsItWas();
  void unwritableFileLeavesEverythingAsItWas();
  void autoSave();
  void autoLoad();
  void autoLoadMissingFileStartsUntitled_data();
  void autoLoadMissingFileStartsUntitled();
  void commandLineFileOpensAsByOpen();

 private:
  // Names must be relative: QTemporaryDir::filePath() gives an empty string for an absolute one.
  // The file need not exist.
  QString path(const QString& name) const { return m_folder->filePath(name); }
  void type(const QString& text);

  // Owned here and replaced for each row; destroying it removes the folder and its files from
  // disk.
  std::unique_ptr<QTemporaryDir> m_folder;
  // Created in init() and deleted by hand in cleanup().
  MainWindow* m_window = nullptr;
  // Not owned: init() hands the object to the window and keeps this pointer to script it, so it
  // must not be used once the window is gone.
  ScriptedPrompts* m_prompts = nullptr;
};

void ProgramFilesTest::init() {
  m_folder = std::make_unique<QTemporaryDir>();
  QVERIFY(m_folder->isValid());
  m_window = new MainWindow(StoragePaths{});
  auto prompts = std::make_unique<ScriptedPrompts>();
  // Taken before the move below, which leaves the local unique_ptr empty.
  m_prompts = prompts.get();
  m_window->setPrompts(std::move(prompts));
}

void ProgramFilesTest::cleanup() {
  // Has to come before the window is deleted, while the scripted prompts can still be read.
  QCOMPARE(m_prompts->unexpected, 0);
  // Nothing is left to ask about at the end of a case.
  m_window->programEditor()->setText(QString());
  // New asks nothing here because the text was emptied just above; with any character left it
  // would ask and find no queued answer.
  m_window->document().newProgram();
  delete m_window;
  m_folder.reset();
}

// Sends the text as key events to the focused editor, so it goes in at the cursor as typing does,
// unlike setText(), which replaces everything.
void ProgramFilesTest::type(const QString& text) {
  QsciScintilla* editor = m_window->programEditor();
  editor->setFocus();
  // keyClicks() takes Latin-1 only; Polish letters go as key events carrying their text.
  for (const QChar c : text) {
    // One event per UTF-16 unit. The letters and the arrow typed in these cases each fit in one
    // unit; a character beyond 16 bits would be split over two events.
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

void ProgramFilesTest::openAndSaveUnchangedComeBackByteForByte_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QStringList>("lines");

  // A break at the end of the file counts as the start of one more, empty line: two commands with
  // two breaks give three lines.
  QTest::newRow("CR LF") << QByteArray("SetVmax(1,2)\r\nGoHome(1,3)\r\n")
                         << QStringList{"SetVmax(1,2)", "GoHome(1,3)", ""};
  QTest::newRow("LF") << QByteArray("SetVmax(1,2)\nGoHome(1,3)\n")
                      << QStringList{"SetVmax(1,2)", "GoHome(1,3)", ""};
  QTest::newRow("CR") << QByteArray("SetVmax(1,2)\rGoHome(1,3)\r")
                      << QStringList{"SetVmax(1,2)", "GoHome(1,3)", ""};
  QTest::newRow("no last break") << QByteArray("\tSetVmax(1,2)\r\n\r\nEnd(1)")
                                 << QStringList{"\tSetVmax(1,2)", "", "End(1)"};
  // This row and the next carry the same Polish text in different bytes. For example "ż" is the
  // single byte BF here and the pair C5 BC in UTF-8, so the encoding has to be told from the
  // content.
  QTest::newRow("Windows-1250 Polish")
      << windows1250(kPolish + "\r\nSetVmax(1,2)\r\n") << QStringList{kPolish, "SetVmax(1,2)", ""};
  QTest::newRow("UTF-8 Polish") << (kPolish + "\nSetVmax(1,2)").toUtf8()
                                << QStringList{kPolish, "SetVmax(1,2)"};
}

void ProgramFilesTest::openAndSaveUnchangedComeBackByteForByte() {
  QFETCH(QByteArray, bytes);
  QFETCH(QStringList, lines);
  const QString file = path("program.txt");
  QVERIFY(writeFile(file, bytes));

  // The reply for the file dialog that openProgram() shows. The editor is still empty, so no save
  // question comes before it.
  m_prompts->openPaths = {file};
  m_window->document().openProgram();
  QCOMPARE(m_prompts->kinds(), QStringList{"open"});
  QCOMPARE(m_window->document().programLines(), lines);
  QCOMPARE(m_window->programEditor()->lines(), lines.size());
  QCOMPARE(m_window->document().programFile(), file);
  QCOMPARE(m_window->windowTitle(), titleFor(file));
  QCOMPARE(m_window->statusText(StatusPanel::Message), QString("The program was open"));
  QCOMPARE(m_window->document().programBytes(), bytes);
  QVERIFY(!m_window->document().hasUnsavedChanges());

  // Replaces the file behind the editor's back. The bytes compared below can then only come from
  // save() itself, which must write even though the document has no unsaved changes.
  QVERIFY(writeFile(file, "overwritten"));
  QVERIFY(m_window->document().save());
  QCOMPARE(readFile(file), bytes);
  QCOMPARE(m_window->statusText(StatusPanel::Message), QString("The program was saved"));
  QCOMPARE(m_window->windowTitle(), titleFor(file));
}

// Types Polish letters into one file of each encoding and checks that saving keeps the encoding
// and line break found on reading. The first file is plain ASCII, which is read as Windows-1250,
// so the added letters must come out as one byte each.
void ProgramFilesTest::editedTextKeepsTheFileEncodingAndLineBreak() {
  const QString file = path("polish.txt");
  QVERIFY(writeFile(file, windows1250("Label(1)\nJump(1)\n")));
  QVERIFY(m_window->document().openFile(file));
  QCOMPARE(m_window->document().fileFormat().encoding, TextEncoding::Windows1250);

  m_window->programEditor()->setCursorPosition(2, 0);
  type(QStringLiteral("% ąę"));
  QVERIFY(m_window->document().hasUnsavedChanges());
  QVERIFY(m_window->document().save());
  QCOMPARE(readFile(file), windows1250(QStringLiteral("Label(1)\nJump(1)\n% ąę")));
  QVERIFY(!m_window->document().hasUnsavedChanges());

  const QString utf8 = path("utf8.txt");
  QVERIFY(writeFile(utf8, QStringLiteral("% ó\r\nEnd(0)").toUtf8()));
  QVERIFY(m_window->document().openFile(utf8));
  // Column 6 is the end of "End(0)", so the comment is appended to the command.
  m_window->programEditor()->setCursorPosition(1, 6);
  type(QStringLiteral(" % ż"));
  QVERIFY(m_window->document().save());
  QCOMPARE(readFile(utf8), QStringLiteral("% ó\r\nEnd(0) % ż").toUtf8());
}

void ProgramFilesTest::aCharacterWindows1250LacksAsksHowToSave_data() {
  QTest::addColumn<EncodingChoice>("choice");
  QTest::addColumn<QByteArray>("written");  // empty: the file is left as it was
  QTest::addColumn<QString>("encodingShown");

  // A Cyrillic letter and an arrow, neither of which Windows-1250 has.
  const QString typed = QStringLiteral(" ж→");
  // Each character the code page lacks becomes one question mark, hence two of them after the
  // space, while the Polish letters stay as they are.
  QTest::newRow("keep Windows-1250")
      << EncodingChoice::KeepWindows1250 << windows1250(kPolish + " ??\r\nEnd(0)") << "CP1250";
  QTest::newRow("save as UTF-8") << EncodingChoice::SaveAsUtf8
                                 << (kPolish + typed + "\r\nEnd(0)").toUtf8() << "UTF-8";
  // The empty array tells the test below to expect that save() fails and the file and the shown
  // encoding stay the same.
  QTest::newRow("cancel") << EncodingChoice::Cancel << QByteArray() << "CP1250";
}

void ProgramFilesTest::aCharacterWindows1250LacksAsksHowToSave() {
  QFETCH(EncodingChoice, choice);
  QFETCH(QByteArray, written);
  QFETCH(QString, encodingShown);

  const QString file = path("polish.txt");
  const QByteArray original = windows1250(kPolish + "\r\nEnd(0)");
  QVERIFY(writeFile(file, original));
  QVERIFY(m_window->document().openFile(file));
  QCOMPARE(m_window->statusText(StatusPanel::Spare), QString("CP1250"));
  // Puts the cursor behind the last character of the Polish line, so the typed text goes before
  // the line break.
  m_window->programEditor()->setCursorPosition(0, kPolish.size());
  type(QStringLiteral(" ж→"));

  // Auto-save does not ask; the file stays as it was until the user saves.
  m_window->document().autoSaveTick();
  QCOMPARE(m_prompts->kinds(), QStringList());
  QCOMPARE(readFile(file), original);

  m_prompts->encodingChoices = {choice};
  // Only the Cancel row has empty bytes, so save() must return true for the other two choices and
  // false for that one.
  QCOMPARE(m_window->document().save(), !written.isEmpty());
  QCOMPARE(m_prompts->kinds(), QStringList{"encoding"});
  // The question carries the bare file name, without its folder.
  QCOMPARE(m_prompts->calls.at(0).text, QString("polish.txt"));
  QCOMPARE(readFile(file), written.isEmpty() ? original : written);
  QCOMPARE(m_window->statusText(StatusPanel::Spare), encodingShown);
  if (written.isEmpty()) return;

  // What was written is what the editor shows, so a second Save asks nothing.
  QVERIFY(!m_window->document().hasUnsavedChanges());
  QCOMPARE(m_window->document().programBytes(), written);
  QVERIFY(m_window->document().save());
  QCOMPARE(m_prompts->calls.size(), 1);
  QCOMPARE(readFile(file), written);
}

// The line break is a setting that New doesn't reset. After a file with LF has been read, a new
// program is saved with LF too, whereas a window that has read no file writes CR LF, as
// saveOfAnUntitledProgramIsSaveAs() shows.
void ProgramFilesTest::lineBreakOfTheLastFileReadOutlivesNew() {
  const QString lf = path("lf.txt");
  QVERIFY(writeFile(lf, "a\nb"));
  QVERIFY(m_window->document().openFile(lf));
  // The text is not empty, so New asks first; No lets it go on without saving.
  m_prompts->answers = {Answer::No};
  m_window->document().newProgram();
  m_window->programEditor()->setText("x\ny");
  // New cleared the file name, so save() needs a path from the dialog.
  m_prompts->savePaths = {path("new.txt")};
  QVERIFY(m_window->document().save());
  QCOMPARE(readFile(path("new.txt")), QByteArray("x\ny"));
}

// The rule is that one character on any line is enough to ask, even a blank or a tab. Line breaks
// alone don't count, so "\n\n\n" is dropped without a question.
void ProgramFilesTest::savePromptBeforeReplacingTheText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("asks");

  QTest::newRow("one empty line") << "" << false;
  QTest::newRow("empty lines only") << "\n\n\n" << false;
  QTest::newRow("a line of blanks") << "\n   \n" << true;
  QTest::newRow("a tab") << "\t" << true;
  QTest::newRow("a command") << "End(0)" << true;
}

// New and Open both ask; answered No they go on, answered Yes they save first.
void ProgramFilesTest::savePromptBeforeReplacingTheText() {
  QFETCH(QString, text);
  QFETCH(bool, asks);

  const QString other = path("other.txt");
  QVERIFY(writeFile(other, "End(5)"));
  // Four runs per row: New and Open, each with No and with Yes. For the rows that must not ask,
  // the answer makes no difference.
  for (const Answer answer : {Answer::No, Answer::Yes}) {
    for (const bool open : {false, true}) {
      // The answer and the operation go into the name, so each of the four runs has a file of its
      // own.
      const QString name = path(QString("current-%1-%2.txt").arg(int(answer)).arg(open));
      QVERIFY(writeFile(name, text.toLatin1()));
      QVERIFY(m_window->document().openFile(name));
      m_window->programEditor()->setText(text + "%");
      m_window->programEditor()->setText(text);  // changed and back: still asks
      // Drops what was recorded so far, so that kinds() below shows only the prompts of this run.
      m_prompts->calls.clear();
      if (asks) m_prompts->answers = {answer};
      // Makes a save visible: the file goes back to the editor's text only if the program really
      // writes it.
      QVERIFY(writeFile(name, "on disk"));
      if (open) {
        m_prompts->openPaths = {other};
        m_window->document().openProgram();
      } else {
        m_window->document().newProgram();
      }
      QStringList expected;
      if (asks) expected << "ask";
      if (open) expected << "open";
      QCOMPARE(m_prompts->kinds(), expected);
      if (asks) {
        // Open asks with the same caption as New.
        QCOMPARE(m_prompts->calls[0].caption, QString("New file"));
        QCOMPARE(m_prompts->calls[0].text, kSaveQuestion);
      }
      // With the tab row, Yes leaves "\t" in the file and No leaves "on disk". Rows that don't ask
      // must not write either.
      QCOMPARE(readFile(name), asks && answer == Answer::Yes ? text.toLatin1() : "on disk");
      QCOMPARE(m_window->document().programLines(), open ? QStringList{"End(5)"} : QStringList{""});
    }
  }
}

// Fills the previews, the report and the status panel around an opened file, then checks that New
// empties each of them, drops the file name and returns the title to its untitled form.
void ProgramFilesTest::newClearsEverythingButTheCompiledData() {
  const QString file = path("p.txt");
  QVERIFY(writeFile(file, "End(0)"));
  QVERIFY(m_window->document().openFile(file));
  m_window->setModuleProgram(3, {"End(3)"});
  m_window->setVariables({"# A = 1"});
  m_window->report()->appendLine("Errors: 0");
  m_window->setStatusText(StatusPanel::Message, "Compile program...");
  QVERIFY(m_window->document().save());

  // Right after a save New still asks.
  m_prompts->answers = {Answer::No};
  m_window->document().newProgram();
  QCOMPARE(m_prompts->kinds(), QStringList{"ask"});
  QCOMPARE(m_window->document().programFile(), QString());
  QCOMPARE(m_window->windowTitle(), QString("QX editor  -  [New]"));
  QCOMPARE(m_window->document().programLines(), QStringList{""});
  QCOMPARE(m_window->modulePreview(3)->text(), QString());
  QCOMPARE(m_window->variablesPreview()->text(), QString());
  QCOMPARE(m_window->report()->lines(), QStringList());
  QCOMPARE(m_window->statusText(StatusPanel::Message), QString());
  QVERIFY(!m_window->document().hasUnsavedChanges());
  // The undo history goes as well, so Undo can't bring the old text back into the untitled
  // program.
  QVERIFY(!m_window->programEditor()->isUndoAvailable());
}

// A successful open empties the previews and the report, which belong to the program being
// replaced. autoLoad() differs in that it keeps the report.
void ProgramFilesTest::openClearsThePreviewsAndTheReport() {
  const QString file = path("p.txt");
  QVERIFY(writeFile(file, "End(0)"));
  m_window->setModuleProgram(15, {"End(15)"});
  m_window->setVariables({"# A = 1"});
  m_window->report()->appendLine("Errors: 0");
  QVERIFY(m_window->document().openFile(file));
  QCOMPARE(m_window->modulePreview(15)->text(), QString());
  QCOMPARE(m_window->variablesPreview()->text(), QString());
  QCOMPARE(m_window->report()->lines(), QStringList());
  QVERIFY(!m_window->programEditor()->isUndoAvailable());
}

void ProgramFilesTest::openDialogDismissed() {
  const QString file = path("p.txt");
  QVERIFY(writeFile(file, "End(0)"));
  QVERIFY(m_window->document().openFile(file));
  m_window->report()->appendLine("kept");
  m_window->setModuleProgram(0, {"End(0)"});
  m_prompts->answers = {Answer::No};
  // An empty path stands for a dialog closed without a choice.
  m_prompts->openPaths = {QString()};
  m_window->document().openProgram();
  QCOMPARE(m_prompts->kinds(), QStringList({"ask", "open", "warn"}));
  // The dialog starts in the folder of the program that is open.
  QCOMPARE(m_prompts->calls[1].text, m_folder->path());
  QCOMPARE(m_prompts->calls[2].caption, QString("Open file"));
  QCOMPARE(m_prompts->calls[2].text, QString("Unable to open file"));
  QCOMPARE(m_window->document().programLines(), QStringList{"End(0)"});
  QCOMPARE(m_window->document().programFile(), file);
  QCOMPARE(m_window->windowTitle(), titleFor(file));
  // The report and the preview are still there: they may be cleared only once a new program has
  // been read.
  QCOMPARE(m_window->report()->lines(), QStringList{"kept"});
  QCOMPARE(m_window->modulePreview(0)->text(), QString("End(0)"));
}

void ProgramFilesTest::saveAsDialogDismissed() {
  m_window->programEditor()->setText("End(0)");
  m_prompts->savePaths = {QString()};
  // A dismissed dialog makes saveAs() return false. The program stays untitled and unsaved, and no
  // file is created.
  QVERIFY(!m_window->document().saveAs());
  QCOMPARE(m_prompts->kinds(), QStringList({"save", "warn"}));
  QCOMPARE(m_prompts->calls[1].caption, QString("Save file"));
  QCOMPARE(m_prompts->calls[1].text, QString("Unable to save file"));
  QCOMPARE(m_window->document().programFile(), QString());
  QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList());
  QVERIFY(m_window->document().hasUnsavedChanges());
}

void ProgramFilesTest::saveOfAnUntitledProgramIsSaveAs() {
  // The editor is given LF, yet the file below has CR LF: the break written comes from the
  // document's format, not from the text in the editor.
  m_window->programEditor()->setText(kPolish + "\nEnd(0)");
  const QString file = path("named.txt");
  m_prompts->savePaths = {file};
  QVERIFY(m_window->document().save());
  QCOMPARE(m_prompts->kinds(), QStringList{"save"});
  QCOMPARE(readFile(file), windows1250(kPolish + "\r\nEnd(0)"));
  QCOMPARE(m_window->document().programFile(), file);
  QCOMPARE(m_window->windowTitle(), titleFor(file));
  QCOMPARE(m_window->statusText(StatusPanel::Message), QString("The program was saved"));

  // Named now: Save writes without a dialog.
  m_prompts->calls.clear();
  m_window->programEditor()->setText("End(1)");
  QVERIFY(m_window->document().save());
  QCOMPARE(m_prompts->kinds(), QStringList());
  QCOMPARE(readFile(file), QByteArray("End(1)"));
}

void ProgramFilesTest::overwriteQuestion_data() {
  QTest::addColumn<Answer>("answer");
  QTest::newRow("No") << Answer::No;
  QTest::newRow("Yes") << Answer::Yes;
}

void ProgramFilesTest::overwriteQuestion() {
  QFETCH(Answer, answer);
  // Two files are needed to show that Save as writes only to the chosen path; the one opened first
  // must keep its content with either answer.
  const QString first = path("first.txt");
  const QString existing = path("existing.txt");
  QVERIFY(writeFile(first, "End(0)"));
  QVERIFY(writeFile(existing, "old"));
  QVERIFY(m_window->document().openFile(first));
  // A known text in the panel, so that the No case can tell an untouched message from one that was
  // set again.
  m_window->setStatusText(StatusPanel::Message, "before");
  m_window->programEditor()->setText("End(9)");

  m_prompts->calls.clear();
  m_prompts->savePaths = {existing};
  m_prompts->answers = {answer};
  QCOMPARE(m_window->document().saveAs(), answer == Answer::Yes);
  QCOMPARE(m_prompts->kinds(), QStringList({"save", "ask"}));
  QCOMPARE(m_prompts->calls[1].caption, QString("Save file"));
  QCOMPARE(m_prompts->calls[1].text, kReplaceQuestion);
  // No leaves the old content on disk, and the document goes on under its former name, title and
  // status text.
  if (answer == Answer::No) {
    QCOMPARE(readFile(existing), QByteArray("old"));
    QCOMPARE(m_window->document().programFile(), first);
    QCOMPARE(m_window->windowTitle(), titleFor(first));
    QCOMPARE(m_window->statusText(StatusPanel::Message), QString("before"));
  } else {
    QCOMPARE(readFile(existing), QByteArray("End(9)"));
    QCOMPARE(m_window->document().programFile(), existing);
    QCOMPARE(m_window->windowTitle(), titleFor(existing));
    QCOMPARE(m_window->statusText(StatusPanel::Message), QString("The program was saved"));
  }
  QCOMPARE(readFile(first), QByteArray("End(0)"));
}

void ProgramFilesTest::progressSweepsAndReturnsToZero() {
  const QString file = path("p.txt");
  QVERIFY(writeFile(file, "End(0)"));
  QProgressBar* progress = m_window->progressBar();
  // QProgressBar emits valueChanged only when the value changes. From 0 the sweep therefore gives
  // 101 signals: 1 to 100, then the return to 0.
  QList<int> expected;
  for (int position = 1; position <= 100; ++position) expected.append(position);
  expected.append(0);

  // Open and Save must sweep alike. The second round also relies on the first ending at 0, or its
  // first step would not match.
  for (const bool opening : {true, false}) {
    QSignalSpy values(progress, &QProgressBar::valueChanged);
    QVERIFY(opening ? m_window->document().openFile(file) : m_window->document().save());
    QList<int> seen;
    // Each entry of the spy is the argument list of one signal; its only argument is the new
    // value.
    for (const QList<QVariant>& value : values) seen.append(value[0].toInt());
    QCOMPARE(seen, expected);
    QCOMPARE(progress->value(), 0);
  }
}

// The reason is a fragment of the error text, compared without regard to case.
void ProgramFilesTest::unreadableFileLeavesTheEditorAsItWas_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("reason");
  QTest::newRow("a folder") << "folder"
                            << "directory";
  // The path goes through plain.txt, a regular file, so the system refuses it before any file is
  // looked up.
  QTest::newRow("under a regular file") << "plain.txt/program.txt"
                                        << "Not a directory";
  QTest::newRow("missing") << "missing.txt"
                           << "No such file or directory";
  // This file can be read; it is its content that the program turns down.
  QTest::newRow("NUL bytes") << "binary.txt"
                             << "NUL";
}

void ProgramFilesTest::unreadableFileLeavesTheEditorAsItWas() {
  QFETCH(QString, name);
  QFETCH(QString, reason);
  QVERIFY(QDir(m_folder->path()).mkdir("folder"));
  QVERIFY(writeFile(path("plain.txt"), "x"));
  // The length is given because the text contains a NUL: 6 characters of "End(0)" and 3 control
  // bytes make 9. Without it QByteArray would stop at the NUL and the file would be a valid
  // program.
  QVERIFY(writeFile(path("binary.txt"), QByteArray("End(0)\0\x01\x02", 9)));
  const QString file = path("p.txt");
  QVERIFY(writeFile(file, "End(0)"));
  QVERIFY(m_window->document().openFile(file));
  m_window->programEditor()->setText("End(0)\nedited");
  m_window->setModuleProgram(2, {"End(2)"});
  m_window->report()->appendLine("report");
  m_window->setStatusText(StatusPanel::Message, "before");

  m_prompts->calls.clear();
  // No gives up the edits, but only for a program that really opens. As the read fails, the edited
  // text must still be there afterwards and still count as unsaved.
  m_prompts->answers = {Answer::No};
  m_prompts->openPaths = {path(name)};
  m_window->document().openProgram();
  QCOMPARE(m_prompts->kinds(), QStringList({"ask", "open", "error"}));
  const QString message = m_prompts->calls[2].text;
  QVERIFY2(message.contains(path(name)), qPrintable(message));
  QVERIFY2(message.contains(reason, Qt::CaseInsensitive), qPrintable(message));
  QCOMPARE(m_window->document().programLines(), QStringList({"End(0)", "edited"}));
  QCOMPARE(m_window->document().programFile(), file);
  QCOMPARE(m_window->windowTitle(), titleFor(file));
  QCOMPARE(m_window->statusText(StatusPanel::Message), QString("before"));
  QCOMPARE(m_window->modulePreview(2)->text(), QString("End(2)"));
  QCOMPARE(m_window->report()->lines(), QStringList{"report"});
  QVERIFY(m_window->document().hasUnsavedChanges());
}

// Fails a save in two ways, under a parent that is no folder and onto a folder, and checks that
// the name, status and text survive both.
void ProgramFilesTest::unwritableFileLeavesEverythingAsItWas() {
  const QString folder = path("sub");
  QVERIFY(QDir(m_folder->path()).mkdir("sub"));
  const QString file = folder + "/p.txt";
  QVERIFY(writeFile(file, "End(0)"));
  QVERIFY(m_window->document().openFile(file));
  m_window->programEditor()->setText("End(1)");
  m_window->setStatusText(StatusPanel::Message, "before");

  // The folder becomes a regular file: Save cannot write.
  QVERIFY(QDir(folder).removeRecursively());
  QVERIFY(writeFile(folder, "plain"));
  m_prompts->calls.clear();
  QVERIFY(!m_window->document().save());
  QCOMPARE(m_prompts->kinds(), QStringList{"error"});
  QVERIFY2(m_prompts->calls[0].text.contains(file), qPrintable(m_prompts->calls[0].text));
  QVERIFY2(m_prompts->calls[0].text.contains("Not a directory"),
           qPrintable(m_prompts->calls[0].text));
  QCOMPARE(m_window->document().programFile(), file);
  QCOMPARE(m_window->statusText(StatusPanel::Message), QString("before"));
  QVERIFY(m_window->document().hasUnsavedChanges());
  // The regular file standing in the folder's place must not be changed by the failed save.
  QCOMPARE(readFile(folder), QByteArray("plain"));

  // Save as onto a folder: the overwrite question, then the reason.
  QVERIFY(QDir(m_folder->path()).mkdir("target"));
  m_prompts->calls.clear();
  // The chosen path exists, so the question about replacing comes first, and only after Yes does
  // the write fail.
  m_prompts->savePaths = {path("target")};
  m_prompts->answers = {Answer::Yes};
  QVERIFY(!m_window->document().saveAs());
  QCOMPARE(m_prompts->kinds(), QStringList({"save", "ask", "error"}));
  QVERIFY2(m_prompts->calls[2].text.contains("directory", Qt::CaseInsensitive),
           qPrintable(m_prompts->calls[2].text));
  QCOMPARE(m_window->document().programFile(), file);
  QCOMPARE(m_window->windowTitle(), titleFor(file));
  QCOMPARE(m_window->statusText(StatusPanel::Message), QString("before"));
  QCOMPARE(m_window->document().programLines(), QStringList{"End(1)"});
  QVERIFY(QFileInfo(path("target")).isDir());
}

// Calls autoSaveTick() directly, so that the case doesn't wait for a timer; the interval is
// checked only for being kept and for switching auto-save on, and off again at 0.
void ProgramFilesTest::autoSave() {
  QVERIFY(!m_window->document().autoSaveActive());
  m_window->document().setAutoSaveInterval(1200000);
  QVERIFY(m_window->document().autoSaveActive());
  QCOMPARE(m_window->document().autoSaveInterval(), 1200000);

  // Untitled: no tick opens a dialog (its recovery file is the recovery test's).
  m_window->programEditor()->setText("End(0)");
  m_window->document().autoSaveTick();
  m_window->document().autoSaveTick();
  QCOMPARE(m_prompts->kinds(), QStringList());
  QCOMPARE(m_window->document().programFile(), QString());

  const QString file = path("auto.txt");
  QVERIFY(writeFile(file, "End(0)\r\n"));
  QVERIFY(m_window->document().openFile(file));
  // Given with LF, written by the tick with CR LF, the break of the file that was opened.
  m_window->programEditor()->setText("End(0)\nEnd(1)");
  m_window->setStatusText(StatusPanel::Message, QString());
  m_window->document().autoSaveTick();
  QCOMPARE(readFile(file), QByteArray("End(0)\r\nEnd(1)"));
  QCOMPARE(m_window->statusText(StatusPanel::Message), QString("The program was saved"));

  // A tick with nothing to save leaves panel 0 to what came last (the end of a download).
  QVERIFY(writeFile(file, "changed meanwhile"));
  m_window->setStatusText(StatusPanel::Message, QString("Programming completed - SUCCESS"));
  m_window->document().autoSaveTick();
  QCOMPARE(m_window->statusText(StatusPanel::Message), QString("Programming completed - SUCCESS"));
  QCOMPARE(readFile(file), QByteArray("changed meanwhile"));

  m_window->document().setAutoSaveInterval(0);
  QVERIFY(!m_window->document().autoSaveActive());
}

// Auto-load is quieter than an open: it clears the previews, but keeps the report, sets no status
// message, doesn't move the progress bar and asks nothing.
void ProgramFilesTest::autoLoad() {
  const QString file = path("last.txt");
  QVERIFY(writeFile(file, windows1250(kPolish + "\r\nEnd(0)\r\n")));
  m_window->setModuleProgram(4, {"End(4)"});
  m_window->setVariables({"# A = 1"});
  m_window->report()->appendLine("kept");
  // Attached before the load, so that even one step of the bar would be counted.
  QSignalSpy progress(m_window->progressBar(), &QProgressBar::valueChanged);

  QVERIFY(m_window->document().autoLoad(file));
  QCOMPARE(m_window->document().programLines(), QStringList({kPolish, "End(0)", ""}));
  QCOMPARE(m_window->document().programFile(), file);
  QCOMPARE(m_window->document().autoLoadName(), file);
  QCOMPARE(m_window->windowTitle(), titleFor(file));
  QCOMPARE(m_window->modulePreview(4)->text(), QString());
  QCOMPARE(m_window->variablesPreview()->text(), QString());
  QCOMPARE(m_window->report()->lines(), QStringList{"kept"});
  QCOMPARE(m_window->statusText(StatusPanel::Message), QString());
  QCOMPARE(progress.size(), 0);
  QCOMPARE(m_prompts->kinds(), QStringList());
  QVERIFY(!m_window->document().hasUnsavedChanges());

  // After New the name to store stays empty: the stored one is kept.
  m_prompts->answers = {Answer::No};
  m_window->document().newProgram();
  QCOMPARE(m_window->document().autoLoadName(), QString());
}

void ProgramFilesTest::autoLoadMissingFileStartsUntitled_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("the default c:\\") << "c:\\";
  QTest::newRow("missing file") << "gone.txt";
  QTest::newRow("a folder") << ".";
  QTest::newRow("empty") << "";
}

void ProgramFilesTest::autoLoadMissingFileStartsUntitled() {
  QFETCH(QString, name);
  // The drive path and the empty name are passed as they are, because path() would put them into
  // the temporary folder. "." becomes the folder itself, which exists but is no program file.
  const QString where = name.isEmpty() || name == "c:\\" ? name : path(name);
  QVERIFY(!m_window->document().autoLoad(where));
  QCOMPARE(m_window->document().programFile(), QString());
  QCOMPARE(m_window->windowTitle(), QString("QX editor  -  [New]"));
  QCOMPARE(m_prompts->kinds(), QStringList());
}

void ProgramFilesTest::commandLineFileOpensAsByOpen() {
  const QString file = path("cli.txt");
  QVERIFY(writeFile(file, "End(0)\n"));
  // The current folder belongs to the whole process, so it is put back before the first check. A
  // failing QVERIFY returns at once and would otherwise leave later cases in a folder that has
  // been removed.
  const QString before = QDir::currentPath();
  QDir::setCurrent(m_folder->path());
  const bool opened = m_window->document().openFile("cli.txt");
  QDir::setCurrent(before);
  QVERIFY(opened);
  // The relative name given to openFile() is kept as a full path, so a later change of the current
  // folder doesn't matter.
  QCOMPARE(m_window->document().programFile(), file);
  QCOMPARE(m_window->windowTitle(), titleFor(file));
  QCOMPARE(m_window->statusText(StatusPanel::Message), QString("The program was open"));
  QCOMPARE(m_prompts->kinds(), QStringList());
}

// The .moc include after the main function is needed because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(ProgramFilesTest)
#include "program_files_test.moc"

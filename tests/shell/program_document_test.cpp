// The program document alone, over a bare editor and no window: what each file command changed
// comes out of its signals, in the order the window has always shown it.

#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "ScriptedPrompts.h"
#include "shell/window/ProgramDocument.h"

using namespace qx::shell;
using qx::shell::test::ScriptedPrompts;

class ProgramDocumentTest : public QObject {
  Q_OBJECT

 private:
  // Every signal of `document` as one line, in the order they came.
  static void record(ProgramDocument& document, QStringList& said) {
    QObject::connect(&document, &ProgramDocument::programFileChanged,
                     [&said](const QString& file) { said << "file " + file; });
    QObject::connect(
        &document, &ProgramDocument::fileFormatChanged,
        [&said](const FileFormat& format) { said << "format " + encodingName(format); });
    QObject::connect(&document, &ProgramDocument::statusMessage,
                     [&said](const QString& text) { said << "status " + text; });
    QObject::connect(&document, &ProgramDocument::previewsOutdated,
                     [&said] { said << QStringLiteral("previews"); });
    QObject::connect(&document, &ProgramDocument::reportOutdated,
                     [&said] { said << QStringLiteral("report"); });
    QObject::connect(&document, &ProgramDocument::fileCommandDone,
                     [&said] { said << QStringLiteral("progress"); });
  }

 private slots:
  void fileCommandsSayWhatChangedInTheirOrder() {
    QTemporaryDir dir;
    QsciScintilla editor;
    ScriptedPrompts prompts;
    ProgramDocument document(editor, prompts, dir.filePath(QStringLiteral("recovered.txt")));
    QStringList said;
    record(document, said);

    const QString file = dir.filePath(QStringLiteral("program.txt"));
    QFile written(file);
    QVERIFY(written.open(QIODevice::WriteOnly));
    written.write("Stop(0)\r\n");
    written.close();
    QVERIFY(document.openFile(file));
    QCOMPARE(said, (QStringList{"format CP1250", "progress", "file " + file, "previews", "report",
                                "status The program was open"}));

    said.clear();
    editor.append(QStringLiteral("Stop(1)"));
    QVERIFY(document.save());
    QCOMPARE(said, (QStringList{"format CP1250", "progress", "file " + file,
                                "status The program was saved"}));

    // New asks about the text first, through the prompts it was given.
    said.clear();
    prompts.answers << Answer::No;
    document.newProgram();
    QCOMPARE(prompts.kinds(), QStringList{"ask"});
    QCOMPARE(said, (QStringList{"file ", "previews", "report", "status "}));
    QCOMPARE(editor.text(), QString());

    // A file that cannot be read changes nothing and says nothing; the prompts show why.
    said.clear();
    QVERIFY(!document.openFile(dir.filePath(QStringLiteral("missing.txt"))));
    QVERIFY(said.isEmpty());
    QCOMPARE(prompts.kinds(), (QStringList{"ask", "error"}));
  }
};

QTEST_MAIN(ProgramDocumentTest)
#include "program_document_test.moc"

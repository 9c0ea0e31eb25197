/*
 * Checks which style CommandLexer gives to each byte of a program and which colours those styles
 * get. The lexer is attached to a real QsciScintilla editor, and styleLetters reads the styles
 * back as one letter per byte, so an expected string lines up with its source text. Further tests
 * edit a text to see that lines do not affect each other, and compare the ink and paper of both
 * palettes.
 */
#include <Qsci/qsciscintilla.h>

#include <QtTest>

#include "shell/editing/CommandLexer.h"

using qx::shell::CommandLexer;

namespace {

// One letter per byte: '_' space, c comment, n number, d definition, s string, k keyword,
// i identifier, y symbol.
QString styleLetters(QsciScintilla& editor) {
  // Styles the whole text now, -1 standing for its end. An editor that is never shown would
  // otherwise not have been styled when the styles are read.
  editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
  // Scintilla counts positions in bytes, so the loop has to walk the UTF-8 bytes and not the
  // QString's characters.
  const QByteArray bytes = editor.text().toUtf8();
  // The style number is the index into this string: style 1 gives c and style 5 gives k. A change
  // to the order of the lexer's styles has to be made here too.
  static const char letters[] = "_cndskiy";
  QString result;
  for (int position = 0; position < bytes.size(); ++position) {
    // Line breaks are copied whatever their style, which keeps the expected strings split like the
    // source.
    if (bytes[position] == '\n') {
      result += '\n';
      continue;
    }
    const long style = editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, position);
    // A style outside 0 to 7 shows up as a question mark, which no expected string contains, so it
    // fails the comparison.
    result += (style >= 0 && style < 8) ? QChar(letters[style]) : QChar('?');
  }
  return result;
}

}  // namespace

class CommandLexerTest : public QObject {
  Q_OBJECT

 private slots:
  // Each styles string needs exactly one letter per byte of its line. Keywords match as whole
  // words: mem_9 is one, mem_10 is not.
  void stylesOfSampleLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("styles");
    QTest::newRow("command") << "SetVmax(0,120)"
                             << "kkkkkkkynynnny";
    QTest::newRow("keywords in any case") << "setvmax SETOUT On oFF"
                                          << "kkkkkkk_kkkkkk_kk_kkk";
    QTest::newRow("language words") << "mem_9 mem_10 falling_rising rising falling"
                                    << "kkkkk_iiiiii_kkkkkkkkkkkkkk_kkkkkk_kkkkkkk";
    QTest::newRow("identifiers") << "_a L1 Stop2 Labelx"
                                 << "ii_ii_iiiii_iiiiii";
    QTest::newRow("comment line") << "% SetVmax(0,1) \"x\""
                                  << "cccccccccccccccccc";
    QTest::newRow("comment after a command") << "Stop(0) % stop"
                                             << "kkkkyny_cccccc";
    // A definition takes the rest of its line, so the percent sign in it starts no comment. The
    // next row shows that it may also begin after other text.
    QTest::newRow("definition") << "#speed=1200.5 % not a comment"
                                << "ddddddddddddddddddddddddddddd";
    QTest::newRow("definition after text") << "x #y"
                                           << "i_dd";
    // An exponent letter belongs to the number but its sign does not: 2E+4 becomes number, number,
    // symbol, number.
    QTest::newRow("decimal numbers") << "1.5 1e3 2E+4"
                                     << "nnn_nnn_nnyn";
    // A single dot stays inside a number, even twice as in 1.2.3, but two dots in a row are
    // symbols and the 5 after them starts a new number.
    QTest::newRow("double dot ends a number") << "1..5 1.2.3"
                                              << "nyyn_nnnnn";
    // Hexadecimal digits count only after a prefix and stop at the first other letter: in $ff0g
    // the g is an identifier. The x is accepted after 7 as well as after 0.
    QTest::newRow("hexadecimal") << "0x1F $FF $ff0g 7xA 0xZ"
                                 << "nnnn_nnn_nnnni_nnn_nni";
    QTest::newRow("lone dollar") << "$ $"
                                 << "n_n";
    QTest::newRow("number then word") << "12ab 3e5x"
                                      << "nnii_nnni";
    // The word on is a keyword by itself but stays string text between quotes. A quote also starts
    // a string directly after an identifier.
    QTest::newRow("strings") << "\"on\" x\"a b\""
                             << "ssss_isssss";
    QTest::newRow("open string ends with the line") << "\"abc"
                                                    << "ssss";
    QTest::newRow("symbols") << "(),;=+-*/"
                             << "yyyyyyyyy";
    QTest::newRow("tab is space") << "\tEnd(1)"
                                  << "_kkkyny";
  }

  void stylesOfSampleLines() {
    QFETCH(QString, line);
    QFETCH(QString, styles);
    QsciScintilla editor;
    CommandLexer lexer(CommandLexer::Palette::ProgramEditor);
    editor.setLexer(&lexer);
    editor.setText(line);
    QCOMPARE(styleLetters(editor), styles);
  }

  // Rules end with their line; an edit restyles only what changed and leaves the rest right.
  void linesAreIndependentAcrossEdits() {
    QsciScintilla editor;
    CommandLexer lexer(CommandLexer::Palette::PreviewPage);
    editor.setLexer(&lexer);
    // The string on the first line is never closed, yet End(0) below it must get its normal
    // styles.
    editor.setText("\"open\nEnd(0)\n#a=1\nStop(0)");
    QCOMPARE(styleLetters(editor), QString("sssss\nkkkyny\ndddd\nkkkkyny"));
    // Lines and columns count from zero, so this puts the comment sign before End(0). Only that
    // line may change, to eight comment bytes.
    editor.insertAt("% ", 1, 0);
    QCOMPARE(styleLetters(editor), QString("sssss\ncccccccc\ndddd\nkkkkyny"));
    // Polish letters are symbols, two bytes each in UTF-8.
    editor.setUtf8(true);
    editor.setText("Łó % ż\nEnd(0)");
    // The two letters before the blank take four bytes and give yyyy. The comment is a percent
    // sign, a blank and one two-byte letter, which makes four c.
    QCOMPARE(styleLetters(editor), QString("yyyy_cccc\nkkkyny"));
  }

  // The style travels as an int because SendScintilla takes it as a number. Comments have the same
  // ink in both palettes; the other styles differ.
  void palettes_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<QColor>("programEditor");
    QTest::addColumn<QColor>("previewPage");
    QTest::newRow("comment") << int(CommandLexer::Comment) << QColor(64, 128, 128)
                             << QColor(64, 128, 128);
    QTest::newRow("number") << int(CommandLexer::Number) << QColor(128, 0, 128)
                            << QColor(255, 128, 0);
    QTest::newRow("definition") << int(CommandLexer::Definition) << QColor(0, 0, 255)
                                << QColor(128, 255, 255);
    QTest::newRow("string") << int(CommandLexer::String) << QColor(128, 0, 64)
                            << QColor(255, 128, 0);
    QTest::newRow("keyword") << int(CommandLexer::Keyword) << QColor(Qt::black)
                             << QColor(Qt::white);
    QTest::newRow("identifier") << int(CommandLexer::Identifier) << QColor(Qt::black)
                                << QColor(Qt::white);
    QTest::newRow("symbol") << int(CommandLexer::Symbol) << QColor(Qt::black) << QColor(Qt::white);
  }

  // The colours reach the editor's styles, over white or black paper.
  void palettes() {
    QFETCH(int, style);
    QFETCH(QColor, programEditor);
    QFETCH(QColor, previewPage);
    // A failed QCOMPARE returns from this lambda only, so the second palette is still checked
    // after the first one fails.
    const auto check = [style](CommandLexer::Palette palette, const QColor& ink,
                               const QColor& paper, const char* name) {
      QsciScintilla editor;
      CommandLexer lexer(palette);
      QCOMPARE(lexer.objectName(), QString(name));
      editor.setLexer(&lexer);
      // Scintilla packs a colour with red in the lowest byte: QColor(64, 128, 128) comes back as
      // 0x808040, whose low byte 0x40 is 64.
      const auto colour = [](long bgr) { return QColor(bgr & 0xff, (bgr >> 8) & 0xff, bgr >> 16); };
      QCOMPARE(colour(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, style)), ink);
      QCOMPARE(colour(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, style)), paper);
    };
    check(CommandLexer::Palette::ProgramEditor, programEditor, Qt::white, "SynGeneralSyn1");
    check(CommandLexer::Palette::PreviewPage, previewPage, Qt::black, "SynGeneralSyn2");
  }
};

QTEST_MAIN(CommandLexerTest)
#include "command_lexer_test.moc"

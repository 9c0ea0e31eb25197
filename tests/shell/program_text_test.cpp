// Program text as bytes and lines: encodings, line breaks and the byte-for-byte round trip.

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>
#include <string>

#include "compiler/ProgramEncoding.h"
#include "shell/window/ProgramText.h"

using namespace qx::shell;

// Checks the conversion between the bytes of a program file and its lines, with no window
// involved. decodeProgram() yields the lines and a format, and encodeProgram() takes both back and
// returns the bytes with the format it really used, which may differ when the text doesn't fit the
// code page. The tables cover line breaks, encodings and characters outside Windows-1250. The last
// cases hold the core's own encoding functions to the results of Qt's decoders, so that the shell
// and the core read the same file alike.
Q_DECLARE_METATYPE(qx::shell::LineBreak)
Q_DECLARE_METATYPE(qx::shell::TextEncoding)

namespace {

QByteArray windows1250(const QString& text) {
  QStringEncoder encoder("windows-1250");
  return encoder.encode(text);
}

// Holds all nine Polish letters with diacritics in both cases. "ą", "ś" and "ź" have other byte
// values in ISO 8859-2, so a mix-up of the two code pages shows.
const QString kPolish = QStringLiteral("% Zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ");

}  // namespace

class ProgramTextTest : public QObject {
  Q_OBJECT

 private slots:
  void decodesAndComesBackByteForByte_data();
  void decodesAndComesBackByteForByte();
  void everyWindows1250ByteComesBack();
  void aCharacterWindows1250LacksIsWrittenAsUtf8();
  void charactersOutsideWindows1250_data();
  void charactersOutsideWindows1250();
  void newProgramsAreWrittenWithCrLf();
  void mixedBreaksAreWrittenWithCrLf();
  void theCoreTellsUtf8AsQtDecodesIt_data();
  void theCoreTellsUtf8AsQtDecodesIt();
  void theCoreReadsWindows1250AsQtDoes();
};

void ProgramTextTest::decodesAndComesBackByteForByte_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<TextEncoding>("encoding");
  QTest::addColumn<LineBreak>("lineBreak");

  // The last break opens one more, empty line, so two commands with two breaks give three entries.
  const QStringList twoAndEmpty = {"SetVmax(1,2)", "GoHome(1,3)", ""};
  QTest::newRow("CR LF, break at the end")
      << QByteArray("SetVmax(1,2)\r\nGoHome(1,3)\r\n") << twoAndEmpty << TextEncoding::Windows1250
      << LineBreak::CrLf;
  QTest::newRow("LF") << QByteArray("SetVmax(1,2)\nGoHome(1,3)\n") << twoAndEmpty
                      << TextEncoding::Windows1250 << LineBreak::Lf;
  QTest::newRow("CR") << QByteArray("SetVmax(1,2)\rGoHome(1,3)\r") << twoAndEmpty
                      << TextEncoding::Windows1250 << LineBreak::Cr;
  QTest::newRow("no break at the end")
      << QByteArray("SetVmax(1,2)\r\nGoHome(1,3)") << QStringList{"SetVmax(1,2)", "GoHome(1,3)"}
      << TextEncoding::Windows1250 << LineBreak::CrLf;
  // With no break to go by, the format falls back to CR LF.
  QTest::newRow("one line, no break") << QByteArray("End(0)") << QStringList{"End(0)"}
                                      << TextEncoding::Windows1250 << LineBreak::CrLf;
  // No bytes still mean one empty line, not an empty list.
  QTest::newRow("empty file") << QByteArray() << QStringList{""} << TextEncoding::Windows1250
                              << LineBreak::CrLf;
  // Four breaks give five lines; empty ones are kept wherever they stand.
  QTest::newRow("empty lines between")
      << QByteArray("\n\nEnd(0)\n\n") << QStringList{"", "", "End(0)", "", ""}
      << TextEncoding::Windows1250 << LineBreak::Lf;
  QTest::newRow("Windows-1250 Polish, CR LF")
      << windows1250(kPolish + "\r\nSetVmax(1,2)\r\n") << QStringList{kPolish, "SetVmax(1,2)", ""}
      << TextEncoding::Windows1250 << LineBreak::CrLf;
  QTest::newRow("Windows-1250 Polish, LF")
      << windows1250(kPolish + "\n") << QStringList{kPolish, ""} << TextEncoding::Windows1250
      << LineBreak::Lf;
  QTest::newRow("UTF-8 Polish, LF")
      << (kPolish + "\nSetVmax(1,2)").toUtf8() << QStringList{kPolish, "SetVmax(1,2)"}
      << TextEncoding::Utf8 << LineBreak::Lf;
  // The mark is absent from the lines but must be in the bytes written again, so the format has to
  // carry it from decoding to encoding.
  QTest::newRow("UTF-8 with byte order mark, CR LF")
      << QByteArray("\xEF\xBB\xBF") + (kPolish + "\r\n").toUtf8() << QStringList{kPolish, ""}
      << TextEncoding::Utf8 << LineBreak::CrLf;
  // "Ó" in Windows-1250 is D3, a UTF-8 lead byte; followed by ASCII it is no UTF-8.
  QTest::newRow("Windows-1250 byte that looks like a UTF-8 lead")
      << QByteArray("\xD3\x41") << QStringList{QStringLiteral("ÓA")} << TextEncoding::Windows1250
      << LineBreak::CrLf;
}

void ProgramTextTest::decodesAndComesBackByteForByte() {
  QFETCH(QByteArray, bytes);
  QFETCH(QStringList, lines);
  QFETCH(TextEncoding, encoding);
  QFETCH(LineBreak, lineBreak);

  const DecodedProgram decoded = decodeProgram(bytes);
  QCOMPARE(decoded.lines, lines);
  QCOMPARE(decoded.format.encoding, encoding);
  QCOMPARE(decoded.format.lineBreak, lineBreak);

  const EncodedProgram encoded = encodeProgram(decoded.lines, decoded.format);
  QCOMPARE(encoded.bytes, bytes);
  // An equal format shows that encoding didn't switch to another encoding on the way.
  QCOMPARE(encoded.format, decoded.format);
}

void ProgramTextTest::everyWindows1250ByteComesBack() {
  QByteArray bytes;
  // Starts at 0x20 to leave out the line breaks, so all 224 bytes make one line. They include
  // values to which the code page assigns no character, and these must come back too.
  for (int byte = 0x20; byte <= 0xFF; ++byte) bytes.append(char(byte));
  const DecodedProgram decoded = decodeProgram(bytes);
  QCOMPARE(decoded.format.encoding, TextEncoding::Windows1250);
  QCOMPARE(decoded.lines.size(), 1);
  // One byte gives one character, so the index is the byte value less 0x20: B9 is found at 153.
  QCOMPARE(decoded.lines[0].at(0xB9 - 0x20), QChar(u'ą'));
  QCOMPARE(encodeProgram(decoded.lines, decoded.format).bytes, bytes);
}

// encodeProgram() asks nobody: if one character doesn't fit, the whole text goes out as UTF-8,
// without a byte order mark, and the returned format says so. A caller who wants to stay with
// Windows-1250 has to run replaceOutsideWindows1250() first.
void ProgramTextTest::aCharacterWindows1250LacksIsWrittenAsUtf8() {
  const QStringList lines = {QStringLiteral("% Zażółć → Жук"), "End(0)"};
  const EncodedProgram encoded = encodeProgram(lines, FileFormat{});
  QCOMPARE(encoded.format.encoding, TextEncoding::Utf8);
  QCOMPARE(encoded.bytes, lines.join("\r\n").toUtf8());
  QCOMPARE(decodeProgram(encoded.bytes).lines, lines);
}

void ProgramTextTest::charactersOutsideWindows1250_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("replaced");

  // The question mark here is the text's own, so finding one in the result doesn't prove that
  // something was replaced.
  QTest::newRow("ASCII") << "SetVmax(1,2) % ?"
                         << "SetVmax(1,2) % ?";
  QTest::newRow("Polish") << kPolish << kPolish;
  QTest::newRow("Windows-1250 signs") << QStringLiteral("€„§°×") << QStringLiteral("€„§°×");
  QTest::newRow("Cyrillic") << QStringLiteral("% ж ą") << "% ? ą";
  // "ñ" is in Latin-1 but not in Windows-1250, so a check against Latin-1 would be wrong here.
  QTest::newRow("arrow and Latin-1 letter outside") << QStringLiteral("→ñ") << "??";
  // The emoji takes two UTF-16 units but must give one question mark, not two.
  QTest::newRow("beyond 16 bits is one character") << QStringLiteral("a😀b") << "a?b";
}

void ProgramTextTest::charactersOutsideWindows1250() {
  QFETCH(QString, line);
  QFETCH(QString, replaced);
  const QStringList lines = {line, "End(0)"};
  QCOMPARE(replaceOutsideWindows1250(lines), QStringList({replaced, "End(0)"}));
  // The two functions must agree: a text fits exactly when replacing changes nothing.
  QCOMPARE(fitsWindows1250(lines), line == replaced);
  // What is kept goes through the code page byte for byte.
  const EncodedProgram encoded = encodeProgram(replaceOutsideWindows1250(lines), FileFormat{});
  QCOMPARE(encoded.format.encoding, TextEncoding::Windows1250);
  QCOMPARE(decodeProgram(encoded.bytes).lines, QStringList({replaced, "End(0)"}));
}

// A default FileFormat means Windows-1250 with CR LF, the format for a program that was never read
// from a file.
void ProgramTextTest::newProgramsAreWrittenWithCrLf() {
  const EncodedProgram encoded = encodeProgram({kPolish, "End(0)"}, FileFormat{});
  QCOMPARE(encoded.bytes, windows1250(kPolish + "\r\nEnd(0)"));
}

// The one case that doesn't come back byte for byte. "\r\n" counts as a single break, so there are
// four lines, and as no one kind of break holds for the file, 8 bytes are written as 10.
void ProgramTextTest::mixedBreaksAreWrittenWithCrLf() {
  const DecodedProgram decoded = decodeProgram("a\nb\r\nc\rd");
  QCOMPARE(decoded.lines, QStringList({"a", "b", "c", "d"}));
  QCOMPARE(decoded.format.lineBreak, LineBreak::CrLf);
  QCOMPARE(encodeProgram(decoded.lines, decoded.format).bytes, QByteArray("a\r\nb\r\nc\r\nd"));
}

// The rule is the core's (other readers of program files share it); Qt's UTF-8 decoder is the
// judge of what is valid.
void ProgramTextTest::theCoreTellsUtf8AsQtDecodesIt_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("ASCII") << QByteArray("End(0)");
  QTest::newRow("Polish") << kPolish.toUtf8();
  QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF" "End(0)");
  // The highest code point there is; the row "above U+10FFFF" is the next one up and must be
  // refused.
  QTest::newRow("four bytes, U+10FFFF") << QByteArray("\xF4\x8F\xBF\xBF");
  QTest::newRow("noncharacter U+FFFE") << QByteArray("\xEF\xBF\xBE");
  QTest::newRow("overlong two bytes") << QByteArray("\xC0\x80");
  QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF");
  // These bytes would spell U+D800, half of a surrogate pair, which UTF-8 doesn't allow.
  QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80");
  QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
  QTest::newRow("five-byte lead") << QByteArray("\xF8\x88\x80\x80\x80");
  // E2 announces three bytes and only two are there.
  QTest::newRow("cut off at the end") << QByteArray("ab\xE2\x82");
  QTest::newRow("lone continuation") << QByteArray("\x80");
  QTest::newRow("Windows-1250 Polish") << windows1250(kPolish);
}

void ProgramTextTest::theCoreTellsUtf8AsQtDecodesIt() {
  QFETCH(QByteArray, bytes);
  // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold it
  // back and wait for more input.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // decode() does its work only when the result is turned into a QString, so this has to happen
  // before hasError() is read.
  const QString decoded = decoder.decode(bytes);
  const bool qtValid = !decoder.hasError();
  bool ascii = true;
  for (const char byte : bytes) ascii = ascii && static_cast<unsigned char>(byte) < 0x80;
  const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  QCOMPARE(qx::isValidUtf8(view), qtValid);
  // Valid UTF-8 isn't enough: pure ASCII is reported as Windows-1250, since its bytes are the same
  // in both. "End(0)" is therefore valid but not called UTF-8.
  QCOMPARE(qx::programEncoding(view) == qx::ProgramEncoding::Utf8, qtValid && !ascii);
  QCOMPARE(decodeProgram(bytes).format.encoding,
           qtValid && !ascii ? TextEncoding::Utf8 : TextEncoding::Windows1250);
}

// Compares the core's table with Qt's for all 256 values, one byte at a time, so a difference
// points at a single entry. Both results are compared as UTF-8.
void ProgramTextTest::theCoreReadsWindows1250AsQtDoes() {
  for (int byte = 0; byte <= 0xFF; ++byte) {
    const QByteArray one(1, char(byte));
    QStringDecoder decoder("windows-1250");
    const QByteArray qtText = QString(decoder.decode(one)).toUtf8();
    // The length is passed explicitly, so the zero byte is converted like the others and doesn't
    // end the text.
    const std::string coreText = qx::windows1250ToUtf8(std::string_view(one.constData(), 1));
    QCOMPARE(QByteArray::fromStdString(coreText), qtText);
  }
}

QTEST_MAIN(ProgramTextTest)
#include "program_text_test.moc"

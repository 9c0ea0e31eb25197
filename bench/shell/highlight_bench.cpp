// Styles the largest program (16 016 lines) with the program editor's highlighter: the lexer
// alone over the whole text, and a load that colours every line at once.

#include <Qsci/qsciscintilla.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>

#include "shell/editing/CommandLexer.h"

namespace {

// Every command kind with numbers, keywords, labels, hexadecimal values and comments.
const char* const kSampleLines[] = {
    "CfgDriver(%1,16)",
    "SetVmin(%1,0.5)",
    "SetVmax(%1,speed)",
    "SetAmax(%1,2500.25)",
    "MotorEnable(%1)",
    "MotorDisable(%1)",
    "SetVdest(%1,-120)",
    "SetXdest(%1,123456.5)   % absolute target",
    "GoHome(%1,-10)",
    "Brake(%1)",
    "Stop(%1)  % stop at once",
    "SetOut(%1,2,on)",
    "SetVal(%1,mem_1,1000)",
    "IncVal(%1,mem_1)",
    "DecVal(%1,mem_2)",
    "Label(%1,L1)",
    "Jump(%1,L1)",
    "JumpInput(%1,L1,1,off)",
    "JumpVal(%1,L1,mem_3,5)",
    "WaitTime(%1,delay)",
    "WaitMsg(%1,GO)",
    "WaitInput(%1,2,on)",
    "SendMsg(%1,DONE)",
    "JumpNotVal(%1,L1,mem_4,0x1F)",
    "Interrupt(%1,L1,1,falling_rising)",
    "CfgPower(%1,$50)",
    "End(%1)",
    "JumpMsg(%1,L1,OK)",
    "SetXmove(%1,-2000.5e0)",
    "Return(%1)",
    "IntEnable(%1,1)",
    "% module %1: interrupts off",
};

QString largestProgram() {
  QStringList lines = {"% largest program", "#speed=1200.5", "#delay=250*4"};
  for (int index = 0; lines.size() < 16016; ++index) {
    const QString line = QString::fromLatin1(kSampleLines[index % 32]);
    lines << line.arg(index % 16);
  }
  return lines.join('\n');
}

struct Fixture {
  QsciScintilla editor;
  qx::shell::CommandLexer lexer{qx::shell::CommandLexer::Palette::ProgramEditor};
  QString program = largestProgram();
  Fixture() {
    editor.setUtf8(true);
    editor.setLexer(&lexer);
  }
};

// The first line is a comment and the last a command: the whole text must have been styled.
void checkStyled(benchmark::State& state, const QsciScintilla& editor) {
  const auto styleAt = [&editor](int line) {
    const long position = editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    return editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, position);
  };
  if (styleAt(0) != qx::shell::CommandLexer::Comment ||
      styleAt(editor.lines() - 1) != qx::shell::CommandLexer::Keyword) {
    // Marks the benchmark as failed instead of leaving a time for text that was not coloured.
    state.SkipWithError("the program was not styled");
  }
}

// Built at the first call, which must come after main has made the QApplication, since a widget
// cannot exist without one. Both benchmarks then share the editor and its text.
Fixture& fixture() {
  static Fixture instance;
  return instance;
}

void BM_StyleWholeProgram(benchmark::State& state) {
  Fixture& f = fixture();
  // Loading stays outside the timed loop; calling the lexer directly restyles the same bytes in
  // each round.
  f.editor.setText(f.program);
  const int length = static_cast<int>(f.editor.length());
  for (auto _ : state) {
    f.lexer.styleText(0, length);
  }
  checkStyled(state, f.editor);
  state.counters["lines"] = f.editor.lines();
  state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_StyleWholeProgram)->Unit(benchmark::kMillisecond);

void BM_LoadAndColourProgram(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    f.editor.setText(f.program);
    // Scintilla otherwise styles just what it has to show; 0 to -1 asks for the whole document at
    // once, so the measured time includes colouring the last line.
    f.editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
  }
  checkStyled(state, f.editor);
  state.counters["lines"] = f.editor.lines();
}
BENCHMARK(BM_LoadAndColourProgram)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform when QApplication is constructed, so the default must be set before
  // that; a platform the user has chosen is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

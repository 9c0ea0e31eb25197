#pragma once

// Runs the editor's Compile command and waits for its result on the window: the compile runs on
// a thread of its own.

#include <QSignalSpy>

#include "shell/compiling/CompileController.h"

namespace qx::shell::test {

enum class Compiled { Clean, WithErrors, NoResult };

// A safety net only: the largest program compiles in well under a second.
inline constexpr int kCompileWaitMs = 60000;

// Waits for the result of a compile that was started by other means (F9, F5, a button).
inline Compiled waitForCompile(QSignalSpy& finished) {
  if (finished.isEmpty() && !finished.wait(kCompileWaitMs)) return Compiled::NoResult;
  return finished.takeFirst().at(0).toBool() ? Compiled::Clean : Compiled::WithErrors;
}

inline Compiled compileAndWait(CompileController& compiling) {
  QSignalSpy finished(&compiling, &CompileController::finished);
  compiling.compile();
  return waitForCompile(finished);
}

}  // namespace qx::shell::test

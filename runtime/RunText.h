#pragma once

// The texts a run leaves besides its timeline: the state of a module as the summary of `qx try`
// and the editor's simulation table show it, and the lines of the samples' CSV file.

#include <string>

#include "runtime/Runtime.h"

namespace qx::runtime {

// "no program", "stopped", "running", "paused", "ended".
std::string stateText(ProgramState state);
// What a running program does and where: "waits for message GO at line 12"; for a program
// that does not run, its last line ("last at line 9"); empty when there is nothing to say.
std::string activityText(const ModuleStatus& status);
// "  module 0: running, waits for input 1 on at line 13; position 40.000, speed 0.000, mem_1 = 3".
std::string summaryLine(int module, const ModuleStatus& status);

// The samples' CSV file: this heading, then one line a module a sample.
std::string csvHeading();  // "time,module,position,speed"
std::string csvLine(Microseconds time, int module, double position, double speed);

}  // namespace qx::runtime

#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "compiler/Compiler.h"
#include "runtime/Runtime.h"

namespace qx::test {

// Compiles a program, loads it into a runtime and keeps every event as a short line:
// "1.503 0:4 stands at 100.000" (seconds, module:line, what).
class RuntimeTest : public ::testing::Test, public runtime::EventSink {
 protected:
  void onEvent(const runtime::Event& event) override {
    char head[64];
    std::snprintf(head, sizeof head, "%s %d:%d ",
                  runtime::fixedText(static_cast<double>(event.time) / 1e6, 3).c_str(),
                  event.module, event.line);
    m_events.push_back(head + runtime::describeEvent(event));
  }

  // Loads `lines` (one command a line, line 1 first) and the stimulus text, then runs the
  // modules named.
  void start(const std::vector<std::string>& lines, const std::vector<int>& modules,
             const std::string& stimuli = {}) {
    m_comp = std::make_unique<CompiledProgram>();
    CompileOptions options;
    compile(*m_comp, lines, options);
    ASSERT_EQ(m_comp->errorCount, 0u) << "code " << codeNumber(m_comp->errorList[0].code)
                                      << " line " << m_comp->errorList[0].line;
    const auto parsed = runtime::parseStimuli(stimuli);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    m_runtime.setEventSink(this);
    m_runtime.loadProgram(*m_comp);
    m_runtime.setStimuli(*parsed);
    for (const int module : modules) m_runtime.run(module);
  }

  static runtime::Microseconds ms(double milliseconds) {
    return static_cast<runtime::Microseconds>(milliseconds * 1000.0 + 0.5);
  }

  std::unique_ptr<CompiledProgram> m_comp;
  runtime::Runtime m_runtime;
  std::vector<std::string> m_events;
};

}  // namespace qx::test

/*
 * Gives the compiler tests a shared program object, a way to compile lines into it, and its errors
 * and records as plain int vectors. Results stay in the object after compile() and are read from
 * there, until the next compile.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/Compiler.h"

namespace qx::test {

// One compiler object for a whole suite: it holds large tables.
class CompilerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_comp = std::make_unique<CompiledProgram>(); }
  static void TearDownTestSuite() { s_comp.reset(); }

  CompiledProgram& comp() { return *s_comp; }

  // Date and time are fixed so that the result does not depend on the clock.
  std::vector<std::string> compile(const std::vector<std::string>& lines) {
    CompileOptions options;
    options.date = "D";
    options.time = "T";
    return qx::compile(*s_comp, lines, options);
  }

  // Error codes in recording order.
  std::vector<int> errors() const {
    std::vector<int> codes;
    for (std::uint32_t i = 0; i < s_comp->errorCount; ++i)
      codes.push_back(codeNumber(s_comp->errorList[i].code));
    return codes;
  }

  std::vector<int> hex(const DeviceRecord& record) const {
    return std::vector<int>(record.begin(), record.end());
  }

  static std::unique_ptr<CompiledProgram> s_comp;
};

// Inline, so several test files can include this header.
inline std::unique_ptr<CompiledProgram> CompilerTest::s_comp;

}  // namespace qx::test

#pragma once

// Each verb of qx lives in its own file and registers itself here.

#include <string>
#include <vector>

namespace qx::cli {

using Arguments = std::vector<std::string>;
using VerbFunction = int (*)(const Arguments& arguments);

struct Verb {
  const char* name;
  const char* summary;  // one line for `qx --help`
  const char* usage;    // the text of `qx VERB --help`
  VerbFunction run;
};

std::vector<Verb>& verbRegistry();

struct VerbRegistration {
  explicit VerbRegistration(const Verb& verb) { verbRegistry().push_back(verb); }
};

// Exit codes shared by the verbs.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

}  // namespace qx::cli

#pragma once

// What an operation that can fail returns, in the core and the Qt layers alike: nothing on
// success, the reason a user reads otherwise.

#include <string>

namespace qx {

struct [[nodiscard]] Result {
  std::string error;  // empty on success

  bool ok() const { return error.empty(); }
  static Result failure(std::string reason) { return Result{std::move(reason)}; }
};

}  // namespace qx

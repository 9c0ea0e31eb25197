#pragma once

// What an operation that can fail returns, in the core and the Qt layers alike: the value on
// success (none for `Result<>`), the reason a user reads otherwise.

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace qx {

template <typename T = void>
struct [[nodiscard]] Result {
  std::string error;  // empty on success

  Result(T value) : m_value(std::move(value)) {}  // a value is a success
  static Result failure(std::string reason) {
    assert(!reason.empty());
    Result result;
    result.error = std::move(reason);
    return result;
  }

  bool ok() const { return error.empty(); }

  // Only on success.
  T& value() & {
    assert(ok());
    return *m_value;
  }
  const T& value() const& {
    assert(ok());
    return *m_value;
  }
  T&& value() && {
    assert(ok());
    return std::move(*m_value);
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  Result() = default;

  std::optional<T> m_value;
};

// Nothing on success.
template <>
struct [[nodiscard]] Result<void> {
  std::string error;  // empty on success

  bool ok() const { return error.empty(); }
  static Result failure(std::string reason) { return Result{std::move(reason)}; }
  // Passes on another result's failure, whatever value it would have carried.
  template <typename T>
  static Result failureOf(const Result<T>& other) {
    return Result{other.error};
  }
};

}  // namespace qx

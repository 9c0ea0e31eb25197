/*
 * Checks that a Result holds a value or a failure's reason, that two chained halvings pass the
 * reason on between Result types, and that a move-only value can be taken out.
 */
#include "result/Result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qx {
namespace {

Result<int> half(int value) {
  if (value % 2 != 0) return Result<int>::failure(std::to_string(value) + " is odd");
  return value / 2;
}

Result<> halfOfHalf(int value) {
  const Result<int> once = half(value);
  if (!once.ok()) return Result<>::failureOf(once);
  if (Result<int> twice = half(*once); !twice.ok()) return Result<>::failureOf(twice);
  return {};
}

TEST(Result, CarriesTheValueOrTheReason) {
  const Result<int> even = half(8);
  ASSERT_TRUE(even.ok());
  EXPECT_EQ(*even, 4);
  EXPECT_EQ(even.error, "");

  const Result<int> odd = half(7);
  EXPECT_FALSE(odd.ok());
  EXPECT_EQ(odd.error, "7 is odd");
}

TEST(Result, PassesAFailureOnWithoutItsValue) {
  EXPECT_TRUE(halfOfHalf(8).ok());
  // 6 halves to 3, so the second call fails; 5 fails in the first.
  EXPECT_EQ(halfOfHalf(6).error, "3 is odd");
  EXPECT_EQ(halfOfHalf(5).error, "5 is odd");
}

TEST(Result, HandsOverAValueThatCannotBeCopied) {
  Result<std::unique_ptr<int>> made(std::make_unique<int>(3));
  ASSERT_TRUE(made.ok());
  // Called on an rvalue, because a unique_ptr can only be moved out.
  const std::unique_ptr<int> taken = std::move(made).value();
  EXPECT_EQ(*taken, 3);
}

}  // namespace
}  // namespace qx

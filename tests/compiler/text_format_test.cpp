#include "compiler/TextFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace qx {
namespace {

TEST(formatListingInt, DecimalWithMinusAndNoGrouping) {
  const struct {
    std::int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {-5, "-5"},
      {1000000, "1000000"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
      {std::numeric_limits<std::uint32_t>::max(), "4294967295"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatListingInt(c.value), c.text) << c.value;
}

TEST(formatListingFloat, FixedThreeDecimalsAtMostSevenDigits) {
  const struct {
    float value;
    const char* separator;
    const char* text;
  } cases[] = {
      {0.0f, ".", "0.000"},
      {-0.0f, ".", "0.000"},
      {0.5f, ".", "0.500"},
      {-2.0f, ".", "-2.000"},
      {120.5f, ".", "120.500"},
      {0.1f, ".", "0.100"},
      {123.456f, ".", "123.456"},
      // Seven significant digits, the rest written as zeros.
      {12345.678f, ".", "12345.680"},
      {-12345.678f, ".", "-12345.680"},
      {1234567.8f, ".", "1234568.000"},
      {9999999.0f, ".", "9999999.000"},
      // Rounding at the third decimal, including a carry into the integer part.
      {0.0005f, ".", "0.001"},
      {-0.0005f, ".", "-0.001"},
      {0.0004f, ".", "0.000"},
      {0.00005f, ".", "0.000"},
      {1e-30f, ".", "0.000"},
      {0.9996f, ".", "1.000"},
      {8191.9995f, ".", "8192.000"},
      // One rounding of the exact value: 1.0005f is 1.00049996..., and an exact tie goes up.
      {1.0005f, ".", "1.000"},
      {0.0625f, ".", "0.063"},
      {-0.0625f, ".", "-0.063"},
      // 99999.9921875 as a float: the eighth digit is dropped, not rounded into the seventh.
      {99999.99f, ".", "99999.990"},
      // The locale's separator.
      {0.5f, ",", "0,500"},
      {-2.0f, ",", "-2,000"},
      {12345.678f, ",", "12345,680"},
      // Ten million and more in exponent form.
      {1e7f, ".", "1E7"},
      {-1e7f, ".", "-1E7"},
      {12345678.0f, ".", "1.234568E7"},
      {-12345678.0f, ".", "-1.234568E7"},
      {15000000.0f, ",", "1,5E7"},
      {1e20f, ".", "1E20"},
      {std::numeric_limits<float>::max(), ".", "3.402823E38"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatListingFloat(c.value, c.separator), c.text) << c.value;
  }
}

TEST(formatListingFloat, NonFiniteValues) {
  EXPECT_EQ(formatListingFloat(std::numeric_limits<float>::infinity()), "INF");
  EXPECT_EQ(formatListingFloat(-std::numeric_limits<float>::infinity()), "-INF");
  EXPECT_EQ(formatListingFloat(std::numeric_limits<float>::quiet_NaN()), "NAN");
}

}  // namespace
}  // namespace qx

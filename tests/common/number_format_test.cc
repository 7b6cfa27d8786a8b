#include "common/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace drov::common {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct DoubleCase {
  double value;
  std::string expected;
};

TEST(NumberFormatTest, FormatDoubleIsShortestRoundTrip) {
  const std::vector<DoubleCase> cases = {
      {0.0, "0"},
      {-0.0, "-0"},
      {0.1, "0.1"},
      {-1.5, "-1.5"},
      {100, "100"},
      {1.0 / 3, "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      // Plain digits up to a decimal exponent of 14, scientific from 15.
      {1e14, "100000000000000"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E+15"},
      {1e16, "1E+16"},
      {1e21, "1E+21"},
      // More than 15 significant digits widen the plain range.
      {1234567890123456.8, "1234567890123456.8"},
      {123456789012345680.0, "1.2345678901234568E+17"},
      // Small values: plain down to 1e-4, then a two-digit signed exponent.
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {0.00001, "1E-05"},
      {1.5e-7, "1.5E-07"},
      {std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
      {std::numeric_limits<double>::denorm_min(), "5E-324"},
      {kNaN, "NaN"},
      {kInf, "Infinity"},
      {-kInf, "-Infinity"},
  };
  for (const DoubleCase& c : cases) {
    EXPECT_EQ(FormatDouble(c.value), c.expected) << c.expected;
    if (std::isfinite(c.value)) {
      EXPECT_EQ(ParseDouble(c.expected), c.value) << "round trip of " << c.expected;
    }
  }
}

TEST(NumberFormatTest, FormatFixedRoundsTheExactValueHalfAwayFromZero) {
  struct Case {
    double value;
    int decimals;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {2.5, 0, "3"},         // exact half: away from zero
      {0.5, 0, "1"},
      {-2.5, 0, "-3"},
      {0.125, 2, "0.13"},
      {2.675, 2, "2.67"},    // stored just below 2.675
      {1.005, 2, "1.00"},
      {12.345, 2, "12.35"},  // stored just above
      {1.45, 1, "1.4"},
      {9.9951, 2, "10.00"},  // carry into a new digit
      {99.96, 1, "100.0"},
      {1.0, 1, "1.0"},
      {123.456, 0, "123"},
      {-0.001, 2, "-0.00"},  // the sign of a negative value stays
      {0.0, 2, "0.00"},
      {1e20, 0, "100000000000000000000"},
      {0.1, 20, "0.10000000000000000555"},
      {std::numeric_limits<double>::denorm_min(), 3, "0.000"},
      {kNaN, 2, "NaN"},
      {-kInf, 1, "-Infinity"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.decimals), c.expected) << c.value << " F" << c.decimals;
  }
}

TEST(NumberFormatTest, FormatCustomDropsTrailingZeros) {
  struct Case {
    double value;
    int max_decimals;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {1.5, 3, "1.5"},
      {2.0, 3, "2"},
      {0.0, 3, "0"},
      {1234.56789, 3, "1234.568"},
      {0.0005, 3, "0.001"},
      {0.0004, 3, "0"},
      {-0.0001, 3, "0"},      // rounds to zero: no sign
      {-1.25, 3, "-1.25"},
      // Fifteen significant digits come first, so a stored value just below
      // the half still rounds up.
      {-1.2345, 3, "-1.235"},
      {1.0005, 3, "1.001"},
      {0.145, 2, "0.15"},
      {0.9999, 3, "1"},
      {1e20, 3, "100000000000000000000"},
      {123456789.123456789, 2, "123456789.12"},
      {0.1 + 0.2, 3, "0.3"},
      {2.5, 0, "3"},
      {kNaN, 3, "NaN"},
      {kInf, 3, "Infinity"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatCustom0Hashes(c.value, c.max_decimals), c.expected)
        << c.value << " with " << c.max_decimals << " decimals";
  }
}

TEST(NumberFormatTest, RoundHalfToEven) {
  const std::vector<std::pair<double, double>> to_integer = {
      {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2},
      {2.4999, 2}, {2.6, 3}, {-0.4, 0}, {62.5, 62}, {1e300, 1e300},
      {0.49999999999999994, 0},                   // adding 0.5 first would give 1
      {4503599627370495.5, 4503599627370496.0},   // 2^52 - 0.5: the even neighbour
      {-4503599627370494.5, -4503599627370494.0},
      {4503599627370497.0, 4503599627370497.0},   // odd and past 2^52: whole already
      {-1e300, -1e300}, {HUGE_VAL, HUGE_VAL}, {-HUGE_VAL, -HUGE_VAL},
  };
  for (const auto& [value, expected] : to_integer) {
    EXPECT_EQ(RoundHalfToEven(value), expected) << value;
  }
  // Rounded to zero, a negative value keeps its sign, as it did through libm.
  EXPECT_TRUE(std::signbit(RoundHalfToEven(-0.3)));
  EXPECT_TRUE(std::signbit(RoundHalfToEven(-0.5)));
  EXPECT_FALSE(std::signbit(RoundHalfToEven(0.5)));
  EXPECT_TRUE(std::isnan(RoundHalfToEven(std::nan(""))));

  struct Case {
    double value;
    int digits;
    double expected;
  };
  const std::vector<Case> to_digits = {
      {0.125, 2, 0.12},
      {0.375, 2, 0.38},
      {1.005, 2, 1.0},     // 1.005 * 100 is 100.49999999999999
      {2.675, 2, 2.68},    // 2.675 * 100 is exactly 267.5
      {12.345, 1, 12.3},
      {1.5, 0, 2.0},
      {-0.125, 2, -0.12},
      {1e17 + 16, 2, 1e17 + 16},  // too large to scale: unchanged
  };
  for (const Case& c : to_digits) {
    EXPECT_EQ(RoundHalfToEven(c.value, c.digits), c.expected) << c.value << " to " << c.digits;
  }
}

TEST(NumberFormatTest, FormatInt) {
  EXPECT_EQ(FormatInt(0), "0");
  EXPECT_EQ(FormatInt(-42), "-42");
  EXPECT_EQ(FormatInt(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(FormatUInt(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
}

TEST(NumberFormatTest, ParseInt32FollowsInvariantIntegerRules) {
  const std::vector<std::pair<std::string, std::optional<int32_t>>> cases = {
      {"42", 42},
      {" -17 ", -17},
      {"+5", 5},
      {"\t7\n", 7},
      {"007", 7},
      {"-0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"-", std::nullopt},
      {"- 1", std::nullopt},
      {"+-1", std::nullopt},
      {"1 2", std::nullopt},
      {"1.0", std::nullopt},
      {"0x10", std::nullopt},
      {"1,000", std::nullopt},
      {"\xD9\xA1", std::nullopt},      // Arabic-Indic digit one
      {"\xC2\xA0" "5", std::nullopt},  // no-break space is not number white space
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseInt32(text), expected) << "'" << text << "'";
}

TEST(NumberFormatTest, ParseInt64Limits) {
  EXPECT_EQ(ParseInt64("9223372036854775807"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(ParseInt64(" -9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(ParseInt64("9223372036854775808"), std::nullopt);
  EXPECT_EQ(ParseInt64("2147483648"), 2147483648LL);
}

TEST(NumberFormatTest, ParseDouble) {
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"1.5", 1.5},
      {" -2e3 ", -2000.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"+.5e-1", 0.05},
      {"1E+21", 1e21},
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1e-400", 0.0},
      {"Infinity", kInf},
      {"-infinity", -kInf},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"0x1p3", std::nullopt},
      {"inf", std::nullopt},
      {"1,5", std::nullopt},
      {"1.5.2", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseDouble(text), expected) << "'" << text << "'";
  std::optional<double> nan = ParseDouble("NaN");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
}

}  // namespace
}  // namespace drov::common

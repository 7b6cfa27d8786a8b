#include "common/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace drov::common {
namespace {

constexpr std::string_view kNaN = "NaN";
constexpr std::string_view kPositiveInfinity = "Infinity";
constexpr std::string_view kNegativeInfinity = "-Infinity";

// Text for NaN and the infinities, or empty for a finite value.
std::string_view NonFiniteSymbol(double value) {
  if (std::isnan(value)) return kNaN;
  if (std::isinf(value)) return value < 0 ? kNegativeInfinity : kPositiveInfinity;
  return {};
}

// Significant decimal digits of a positive finite value and the position of
// the decimal point: value = 0.<digits> * 10^scale.
struct DecimalDigits {
  std::string digits;
  int scale = 0;
};

// `precision` < 0 asks for the shortest round-trip digits, otherwise for
// precision + 1 correctly rounded significant digits.
DecimalDigits ToDecimalDigits(double magnitude, int precision) {
  char buf[64];
  const std::to_chars_result r =
      precision < 0 ? std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific)
                    : std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific,
                                    precision);
  const std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  const size_t e = text.find('e');
  DecimalDigits d;
  for (char c : text.substr(0, e)) {
    if (c != '.') d.digits.push_back(c);
  }
  int exponent = 0;
  const std::string_view exp_text = text.substr(e + 1);
  const char* first = exp_text.data() + (exp_text.front() == '+' ? 1 : 0);
  std::from_chars(first, exp_text.data() + exp_text.size(), exponent);
  d.scale = exponent + 1;
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Rounds `digits` (a run of decimal digits) half up at `keep` digits, adding
// a leading '1' on carry-out. Returns true when a carry-out happened.
bool RoundDigitsHalfUp(std::string& digits, size_t keep) {
  if (keep >= digits.size()) return false;
  const bool up = digits[keep] >= '5';
  digits.resize(keep);
  if (!up) return false;
  for (size_t i = keep; i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
  return true;
}

// Number of fraction digits of the exact decimal expansion of `magnitude`.
int ExactFractionDigits(double magnitude) {
  if (magnitude == 0) return 0;
  int exponent = 0;
  const double fraction = std::frexp(magnitude, &exponent);
  auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64 - 11));
  int e = exponent - (64 - 11);
  while (e < 0 && (mantissa & 1) == 0) {
    mantissa >>= 1;
    ++e;
  }
  return e < 0 ? -e : 0;
}

bool IsNumberWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view TrimNumberWhiteSpace(std::string_view s) {
  while (!s.empty() && IsNumberWhiteSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsNumberWhiteSpace(s.back())) s.remove_suffix(1);
  return s;
}

template <typename Int>
std::optional<Int> ParseInteger(std::string_view s) {
  s = TrimNumberWhiteSpace(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Accumulate as a negative number so the most negative value fits.
  Int value = 0;
  constexpr Int kMin = std::numeric_limits<Int>::min();
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const Int digit = c - '0';
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = static_cast<Int>(value * 10 - digit);
  }
  if (negative) return value;
  if (value == kMin) return std::nullopt;
  return static_cast<Int>(-value);
}

}  // namespace

std::string FormatDouble(double value) {
  if (std::string_view symbol = NonFiniteSymbol(value); !symbol.empty()) return std::string(symbol);
  const bool negative = std::signbit(value);
  std::string out = negative ? "-" : "";
  if (value == 0) return out + "0";

  const DecimalDigits d = ToDecimalDigits(std::fabs(value), -1);
  const int count = static_cast<int>(d.digits.size());
  const int max_digits = std::max(count, 15);
  if (d.scale > max_digits || d.scale < -3) {
    out.push_back(d.digits[0]);
    if (count > 1) {
      out.push_back('.');
      out.append(d.digits, 1);
    }
    const int exponent = d.scale - 1;
    out.append(exponent < 0 ? "E-" : "E+");
    const std::string exp_digits = std::to_string(std::abs(exponent));
    if (exp_digits.size() < 2) out.push_back('0');
    out.append(exp_digits);
  } else if (d.scale <= 0) {
    out.append("0.");
    out.append(static_cast<size_t>(-d.scale), '0');
    out.append(d.digits);
  } else if (d.scale >= count) {
    out.append(d.digits);
    out.append(static_cast<size_t>(d.scale - count), '0');
  } else {
    out.append(d.digits, 0, static_cast<size_t>(d.scale));
    out.push_back('.');
    out.append(d.digits, static_cast<size_t>(d.scale));
  }
  return out;
}

std::string FormatFixed(double value, int decimals) {
  if (std::string_view symbol = NonFiniteSymbol(value); !symbol.empty()) return std::string(symbol);
  decimals = std::clamp(decimals, 0, 99);
  const double magnitude = std::fabs(value);
  const int exact = ExactFractionDigits(magnitude);

  // Exact expansion: at most 309 integer and 1074 fraction digits.
  std::string text(1500, '\0');
  const int precision = std::max(exact, decimals);
  const std::to_chars_result r = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                               std::chars_format::fixed, precision);
  text.resize(static_cast<size_t>(r.ptr - text.data()));

  if (exact > decimals) {
    // Round half away from zero at the exact value: the digit after the last
    // kept one decides, since the expansion beyond it is exact.
    const size_t point = text.find('.');
    std::string digits = text.substr(0, point) + text.substr(point + 1);
    const size_t keep = point + static_cast<size_t>(decimals);
    const bool carried = RoundDigitsHalfUp(digits, keep);
    const size_t int_len = point + (carried ? 1 : 0);
    text = digits.substr(0, int_len);
    if (decimals > 0) {
      text.push_back('.');
      text.append(digits, int_len);
    }
  }
  return std::signbit(value) ? "-" + text : text;
}

std::string FormatCustom0Hashes(double value, int max_decimals) {
  if (std::string_view symbol = NonFiniteSymbol(value); !symbol.empty()) return std::string(symbol);
  if (value == 0) return "0";
  max_decimals = std::clamp(max_decimals, 0, 99);

  // Fifteen significant digits first, as the original platform does for
  // custom formats, then half-up rounding at the last '#'.
  DecimalDigits d = ToDecimalDigits(std::fabs(value), 14);
  const int keep = d.scale + max_decimals;
  if (keep < 0) return "0";
  if (RoundDigitsHalfUp(d.digits, static_cast<size_t>(keep))) ++d.scale;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) return "0";

  std::string out = value < 0 ? "-" : "";
  const int count = static_cast<int>(d.digits.size());
  if (d.scale <= 0) {
    out.append("0.");
    out.append(static_cast<size_t>(-d.scale), '0');
    out.append(d.digits);
  } else if (d.scale >= count) {
    out.append(d.digits);
    out.append(static_cast<size_t>(d.scale - count), '0');
  } else {
    out.append(d.digits, 0, static_cast<size_t>(d.scale));
    out.push_back('.');
    out.append(d.digits, static_cast<size_t>(d.scale));
  }
  return out;
}

double RoundHalfToEven(double value) {
  // From 2^52 up a double has no fraction bits, so adding it rounds the
  // magnitude to a whole number the way every addition rounds: to nearest,
  // halves to even. No libm call: a wrapped command's footer would otherwise
  // load the maths library for one rounding.
  constexpr double kNoFractionBits = 4503599627370496.0;  // 2^52
  const double magnitude = std::fabs(value);
  if (!(magnitude < kNoFractionBits)) return value;  // already whole, or not finite
  return std::copysign((magnitude + kNoFractionBits) - kNoFractionBits, value);
}

double RoundHalfToEven(double value, int digits) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  digits = std::clamp(digits, 0, 15);
  if (!(std::fabs(value) < 1e16)) return value;
  const double power = kPowers[digits];
  return RoundHalfToEven(value * power) / power;
}

std::string FormatInt(int64_t value) {
  char buf[24];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string FormatUInt(uint64_t value) {
  char buf[24];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string FormatUIntGrouped(uint64_t value) {
  const std::string digits = FormatUInt(value);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::optional<int32_t> ParseInt32(std::string_view s) { return ParseInteger<int32_t>(s); }
std::optional<int64_t> ParseInt64(std::string_view s) { return ParseInteger<int64_t>(s); }

std::optional<double> ParseDouble(std::string_view s) {
  s = TrimNumberWhiteSpace(s);
  const auto equals_ci = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    }
    return true;
  };
  if (equals_ci(s, "NaN")) return std::numeric_limits<double>::quiet_NaN();
  if (equals_ci(s, "Infinity") || equals_ci(s, "+Infinity")) {
    return std::numeric_limits<double>::infinity();
  }
  if (equals_ci(s, "-Infinity")) return -std::numeric_limits<double>::infinity();

  // Check the grammar first: from_chars alone would accept "inf", hex
  // digits after "0x" in some modes, and stop early without complaint.
  bool negative = false;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  const size_t number_start = i;
  int int_digits = 0;   // significant digits before the point
  int leading_zeros = 0;  // zeros after the point before the first non-zero digit
  bool any_digit = false;
  bool nonzero_seen = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    any_digit = true;
    if (s[i] != '0') nonzero_seen = true;
    if (nonzero_seen) ++int_digits;
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      any_digit = true;
      if (s[i] != '0') nonzero_seen = true;
      if (!nonzero_seen) ++leading_zeros;
      ++i;
    }
  }
  if (!any_digit) return std::nullopt;
  int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      exp_negative = s[i] == '-';
      ++i;
    }
    if (i >= s.size()) return std::nullopt;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      exponent = std::min<int64_t>(exponent * 10 + (s[i] - '0'), 1'000'000);
      ++i;
    }
    if (exp_negative) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;

  double value = 0;
  const std::from_chars_result r =
      std::from_chars(s.data() + number_start, s.data() + s.size(), value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    const int64_t scale = (int_digits > 0 ? int_digits : -leading_zeros) + exponent;
    value = scale > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace drov::common

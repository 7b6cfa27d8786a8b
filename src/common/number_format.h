#ifndef DROV_COMMON_NUMBER_FORMAT_H_
#define DROV_COMMON_NUMBER_FORMAT_H_

// Culture-invariant number text: '.' as decimal separator, no digit grouping,
// the original platform's forms for doubles, and integer parsing with its
// rules. Nothing here depends on the process locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace drov::common {

/// Shortest text that reads back as the same double, in the original
/// platform's default form: plain digits while the decimal exponent is in
/// [-4, 15) (up to the digit count when that exceeds 15 significant digits),
/// otherwise scientific with a signed exponent of at least two digits.
/// Examples: 0.1 -> "0.1", 1e21 -> "1E+21", 1.5e-7 -> "1.5E-07",
/// 1e15 -> "1E+15", 0.0001 -> "0.0001", -0.0 -> "-0", NaN -> "NaN",
/// infinities -> "Infinity" / "-Infinity".
std::string FormatDouble(double value);

/// Fixed-point text with exactly `decimals` digits after the point (the "F"
/// standard format; decimals 0 gives no point). Rounds the exact binary value
/// half away from zero, so 2.5 -> "3" and 0.125 -> "0.13" (F2), while 2.675
/// -> "2.67" (F2) because the stored value is just below the half. A negative
/// value that rounds to zero keeps its sign ("-0.00"). `decimals` is clamped
/// to [0, 99].
std::string FormatFixed(double value, int decimals);

/// The custom form "0.###" with `max_decimals` '#' digits: at least one
/// integer digit, at most `max_decimals` fraction digits with trailing zeros
/// (and the point) removed, never scientific. As on the original platform the
/// value is first taken to 15 significant digits, then rounded half away from
/// zero at the last allowed decimal. A result of zero carries no sign.
/// Examples (3 decimals): 1.5 -> "1.5", 2.0 -> "2", 0.0005 -> "0.001",
/// 1234.56789 -> "1234.568", -0.0001 -> "0".
std::string FormatCustom0Hashes(double value, int max_decimals);

/// Rounds to the nearest integer, halves to the even neighbour
/// (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double RoundHalfToEven(double value);

/// Rounds to `digits` decimals (0..15) the way the original platform's
/// Math.Round(value, digits) does: scale by 10^digits, round half to even,
/// scale back; values of magnitude 1e16 or more come back unchanged. So
/// RoundHalfToEven(0.125, 2) == 0.12, and RoundHalfToEven(1.005, 2) == 1
/// because 1.005 * 100 is just below 100.5.
double RoundHalfToEven(double value, int digits);

/// Plain decimal integer text ("-42").
std::string FormatInt(int64_t value);
std::string FormatUInt(uint64_t value);
/// With a comma between groups of three digits ("4,213"), as counts are
/// shown to a reader.
std::string FormatUIntGrouped(uint64_t value);

/// Integer parsing with the original platform's invariant integer rules:
/// optional leading and trailing white space (U+0009..U+000D and space), one
/// optional '+' or '-' directly before the ASCII digits, nothing else. Empty
/// input, other characters and overflow give nullopt.
std::optional<int32_t> ParseInt32(std::string_view s);
std::optional<int64_t> ParseInt64(std::string_view s);

/// Double parsing with the invariant float rules: optional surrounding white
/// space (as ParseInt32), optional sign, digits with an optional '.' fraction,
/// optional exponent ('e' or 'E', optional sign, digits), or the symbols
/// "NaN", "Infinity", "+Infinity", "-Infinity" (case-insensitive). No
/// hexadecimal, no digit grouping. Values too large become infinity, values
/// too small zero.
std::optional<double> ParseDouble(std::string_view s);

}  // namespace drov::common

#endif  // DROV_COMMON_NUMBER_FORMAT_H_

#ifndef DROV_COMMON_REGEX_DIALECT_H_
#define DROV_COMMON_REGEX_DIALECT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace drov::common {

/// Options of a pattern, with the values the .NET dialect gives them. Each can
/// also be switched on or off inside the pattern ((?i), (?m), (?n), (?s), (?x)).
enum class RegexOptions : unsigned {
  None = 0,
  IgnoreCase = 1,
  Multiline = 2,
  ExplicitCapture = 4,
  Singleline = 16,
  IgnorePatternWhitespace = 32,
};

constexpr RegexOptions operator|(RegexOptions a, RegexOptions b) {
  return static_cast<RegexOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

constexpr bool HasOption(RegexOptions set, RegexOptions flag) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) != 0;
}

/// One capture group as the .NET dialect numbers it: unnamed groups first, in
/// order, then named groups after them. PCRE2 numbers every group by its
/// opening parenthesis, so one .NET group maps to one or more PCRE2 slots
/// (more than one when a name or number is used twice).
struct NetGroup {
  int number = 0;
  /// The name for named groups; the number in decimal digits otherwise.
  std::string name;
  /// PCRE2 capture numbers of the group, ascending; {0} for group 0.
  std::vector<uint32_t> slots;
};

/// A .NET-dialect pattern rewritten for PCRE2 (compiled with UTF, UCP,
/// ALT_CIRCUMFLEX and line feed as the only newline).
struct TranslatedPattern {
  std::string pcre2_pattern;
  /// Every group, group 0 included, sorted by number.
  std::vector<NetGroup> groups;
};

/// Rewrites a .NET-dialect pattern so that PCRE2 matches what .NET would:
/// \w, \s and \b get the .NET classes, \u and \x escapes become code points,
/// (?x) and (?n) are applied here, groups are renumbered the .NET way, and the
/// PCRE2-only syntax that .NET rejects (possessive quantifiers, \Q, \K, verbs)
/// is rejected too. Fails with code "REGEX_INVALID" and a message that names
/// the problem and its offset in the pattern. Constructs that have no PCRE2
/// counterpart (balancing groups, Unicode block names) are rejected as
/// unsupported.
Result<TranslatedPattern> TranslateDotNetPattern(std::string_view pattern, RegexOptions options);

/// Whether a code point is a word character in the .NET sense: a letter, a
/// non-spacing mark, a decimal digit or a connector punctuation.
bool IsNetWordChar(char32_t code_point);

}  // namespace drov::common

#endif  // DROV_COMMON_REGEX_DIALECT_H_

#ifndef DROV_COMMON_TEXT_H_
#define DROV_COMMON_TEXT_H_

// Text helpers for UTF-8 strings that must behave like the UTF-16 strings the
// rules are written for: lengths and offsets in UTF-16 code units, Unicode
// white space, invariant simple case mapping, ordinal comparison in UTF-16
// order and the line split/join rules.
//
// Invalid UTF-8 is never an error here. A byte that does not start a valid
// sequence, or a truncated sequence, decodes as U+FFFD covering the "maximal
// subpart" of the bad sequence (the WHATWG / Unicode recommended practice),
// which is what a UTF-8 decoder of the original platform produces.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drov::common {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// ---------------------------------------------------------------------------
// Decoding and encoding
// ---------------------------------------------------------------------------

/// One decoded character of a UTF-8 string: its code point (U+FFFD for an
/// invalid sequence), where it starts and how many bytes it covers.
struct DecodedChar {
  char32_t code_point = 0;
  size_t offset = 0;  // byte offset of the first byte in the string
  size_t length = 0;  // bytes covered, 1..4; 0 only at the end of the string
  bool valid = false;  // false when the bytes were replaced by U+FFFD
};

/// Decodes the character that starts at byte `offset` of `s`. At or past the
/// end returns a DecodedChar with length 0. Overlong forms, surrogates and
/// values above U+10FFFF are invalid; an invalid sequence covers its maximal
/// subpart (at least one byte), so decoding always advances.
DecodedChar DecodeUtf8At(std::string_view s, size_t offset);

/// Forward iteration over the characters of a UTF-8 string without
/// allocating: `for (DecodedChar c : Utf8Chars(s)) ...`.
class Utf8Chars {
 public:
  /// Input iterator yielding DecodedChar values.
  class Iterator {
   public:
    using value_type = DecodedChar;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    Iterator(std::string_view s, size_t offset) : s_(s) { Load(offset); }

    const DecodedChar& operator*() const { return current_; }
    const DecodedChar* operator->() const { return &current_; }
    Iterator& operator++() {
      Load(current_.offset + current_.length);
      return *this;
    }
    Iterator operator++(int) {
      Iterator copy = *this;
      ++*this;
      return copy;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.current_.offset == b.current_.offset;
    }

   private:
    void Load(size_t offset) { current_ = DecodeUtf8At(s_, offset); }

    std::string_view s_;
    DecodedChar current_;
  };

  explicit Utf8Chars(std::string_view s) : s_(s) {}
  Iterator begin() const { return Iterator(s_, 0); }
  Iterator end() const { return Iterator(s_, s_.size()); }

 private:
  std::string_view s_;
};

/// Decodes the whole string into code points (invalid sequences as U+FFFD).
std::u32string DecodeUtf8(std::string_view s);

/// Appends the UTF-8 form of `cp`. Surrogates and values above U+10FFFF are
/// written as U+FFFD, so the output is always valid UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

/// The UTF-8 form of one code point (same rules as AppendUtf8).
std::string EncodeUtf8(char32_t cp);

/// True when every byte sequence of `s` is valid UTF-8.
bool IsValidUtf8(std::string_view s);

/// Returns `s` with every invalid sequence replaced by U+FFFD (one per
/// maximal subpart). Valid input comes back unchanged.
std::string SanitizeUtf8(std::string_view s);

/// Converts to UTF-16 code units (invalid UTF-8 as U+FFFD).
std::u16string ToUtf16(std::string_view s);

/// Converts UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string FromUtf16(std::u16string_view s);

// ---------------------------------------------------------------------------
// UTF-16 lengths and offsets
// ---------------------------------------------------------------------------

/// Number of UTF-16 code units a code point takes: 2 above U+FFFF, else 1.
constexpr size_t Utf16Width(char32_t cp) { return cp > 0xFFFF ? 2 : 1; }

/// Length of `utf8` in UTF-16 code units. Each invalid sequence counts as
/// one unit (it decodes to U+FFFD); a character above U+FFFF counts two.
size_t Utf16Length(std::string_view utf8);

/// Byte offset in `s` of the character at UTF-16 offset `utf16_offset`. An
/// offset that falls between the two halves of a surrogate pair maps to the
/// start of that character; an offset at or past the end maps to s.size().
size_t Utf8OffsetOfUtf16(std::string_view s, size_t utf16_offset);

/// UTF-16 offset of byte `byte_offset` of `s`. A byte offset inside a
/// multi-byte sequence maps to the start of that character; past the end maps
/// to Utf16Length(s).
size_t Utf16OffsetOfUtf8(std::string_view s, size_t byte_offset);

/// The longest prefix of `s` that is at most `max_units` UTF-16 code units
/// long. Never cuts a UTF-8 sequence; a character above U+FFFF that would
/// only half fit is dropped whole.
std::string_view TruncateUtf16(std::string_view s, size_t max_units);

/// Ordinal comparison in UTF-16 code unit order (the order of the original
/// platform's ordinal string comparison). Differs from byte order only for
/// characters above U+FFFF against U+E000..U+FFFF. Returns <0, 0 or >0.
int CompareOrdinal(std::string_view a, std::string_view b);

/// Strict-weak-ordering functor for sorting with CompareOrdinal.
struct OrdinalLess {
  bool operator()(std::string_view a, std::string_view b) const {
    return CompareOrdinal(a, b) < 0;
  }
};

// ---------------------------------------------------------------------------
// White space and trimming
// ---------------------------------------------------------------------------

/// White space as the original platform's char test defines it: the Unicode
/// separators (Zs, Zl, Zp) plus U+0009..U+000D, U+0085 and U+00A0.
bool IsWhiteSpace(char32_t cp);

/// `s` without leading and trailing white space (per IsWhiteSpace).
std::string_view Trim(std::string_view s);
std::string_view TrimStart(std::string_view s);
std::string_view TrimEnd(std::string_view s);

/// True when `s` is empty or holds only white space.
bool IsNullOrWhiteSpace(std::string_view s);

// ---------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------

/// Splits at every '\n' and keeps empty pieces: "" gives one empty line and a
/// text ending in '\n' has an empty last line. A '\r' before '\n' stays part
/// of its line. The pieces view `s`.
std::vector<std::string_view> SplitLines(std::string_view s);

/// Joins lines with '\n' (the inverse of SplitLines).
std::string JoinLines(const std::vector<std::string_view>& lines);
std::string JoinLines(const std::vector<std::string>& lines);

/// Joins pieces with an arbitrary separator.
std::string Join(const std::vector<std::string_view>& pieces, std::string_view separator);
std::string Join(const std::vector<std::string>& pieces, std::string_view separator);

// ---------------------------------------------------------------------------
// Case mapping (invariant, simple one-to-one mappings)
// ---------------------------------------------------------------------------

/// Invariant simple case mapping of one code point. Follows the original
/// platform's invariant culture: U+0131 (dotless i) keeps its case when
/// upper-cased and U+0130 (dotted capital I) when lower-cased.
char32_t ToUpperInvariant(char32_t cp);
char32_t ToLowerInvariant(char32_t cp);

/// Case-maps every character; invalid UTF-8 comes out as U+FFFD. The result
/// may differ in byte length from the input (never in UTF-16 length).
std::string ToUpperInvariant(std::string_view s);
std::string ToLowerInvariant(std::string_view s);

/// ASCII-only case mapping; other bytes are copied unchanged.
constexpr char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
constexpr char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);

/// Ordinal case-insensitive equality: the characters are compared after
/// ToUpperInvariant (so "ß" never equals "SS"). ASCII-only input takes a fast
/// path.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

/// Case-insensitive equality for ASCII letters only; other bytes must match.
bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b);

// ---------------------------------------------------------------------------
// Ordinal search
// ---------------------------------------------------------------------------

constexpr bool StartsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }
constexpr bool EndsWith(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }
constexpr bool Contains(std::string_view s, std::string_view needle) {
  return s.find(needle) != std::string_view::npos;
}

/// Byte offset of the first case-insensitive (ordinal, as EqualsIgnoreCase)
/// occurrence of `needle` in `s` that starts on a character boundary, or
/// npos. An empty needle is found at 0.
size_t IndexOfIgnoreCase(std::string_view s, std::string_view needle);

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix);
bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix);
bool ContainsIgnoreCase(std::string_view s, std::string_view needle);

}  // namespace drov::common

#endif  // DROV_COMMON_TEXT_H_

#include "common/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace drov::common {
namespace {

// Invalid sequences decode as one U+FFFD per maximal subpart.
TEST(Utf8DecodeTest, SanitizeReplacesMaximalSubparts) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      // The Unicode standard's example: truncated 4- and 3-byte sequences
      // count one replacement each, stray continuation bytes one each.
      {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d",
       "a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},              // overlong '/'
      {"\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD"},    // overlong, second byte out of range
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},    // encoded surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"x\xF0\x9F\x98", "x\uFFFD"},              // emoji cut at the end
      {"\xFF\xFE", "\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SanitizeUtf8(c.input), c.expected) << c.input;
    EXPECT_EQ(IsValidUtf8(c.input), c.input == c.expected) << c.input;
  }
}

TEST(Utf8DecodeTest, IteratesCharactersWithOffsets) {
  const std::string s = "a\xC3\xA9\xFF\xF0\x9F\x98\x80";
  std::vector<DecodedChar> chars(Utf8Chars(s).begin(), Utf8Chars(s).end());
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(chars[0].code_point, U'a');
  EXPECT_EQ(chars[1].code_point, U'\u00E9');
  EXPECT_EQ(chars[1].offset, 1u);
  EXPECT_EQ(chars[1].length, 2u);
  EXPECT_EQ(chars[2].code_point, kReplacementCharacter);
  EXPECT_FALSE(chars[2].valid);
  EXPECT_EQ(chars[3].code_point, U'\U0001F600');
  EXPECT_EQ(chars[3].offset, 4u);
  EXPECT_EQ(chars[3].length, 4u);
  EXPECT_EQ(DecodeUtf8(s), U"a\u00E9\uFFFD\U0001F600");
}

TEST(Utf8DecodeTest, EncodesAndConvertsUtf16) {
  EXPECT_EQ(EncodeUtf8(U'\u20AC'), "\xE2\x82\xAC");
  EXPECT_EQ(EncodeUtf8(U'\U0010FFFF'), "\xF4\x8F\xBF\xBF");
  EXPECT_EQ(EncodeUtf8(0xD800), "\uFFFD");  // surrogates cannot be encoded
  EXPECT_EQ(EncodeUtf8(0x110000), "\uFFFD");

  const std::string text = "x\xC3\xA9\xF0\x9F\x98\x80";
  EXPECT_EQ(ToUtf16(text), u"x\u00E9\U0001F600");
  EXPECT_EQ(FromUtf16(ToUtf16(text)), text);
  const char16_t lone[] = {u'a', 0xD83D, u'b', 0xDE00};
  EXPECT_EQ(FromUtf16(std::u16string_view(lone, 4)), "a\uFFFDb\uFFFD");
}

TEST(Utf16Test, LengthCountsCodeUnits) {
  const std::vector<std::pair<std::string, size_t>> cases = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9", 1},                  // é
      {"\xE2\x82\xAC", 1},              // €
      {"\xF0\x9F\x98\x80", 2},          // astral: a surrogate pair
      {"e\xCC\x81", 2},                 // e + combining acute: two characters
      {"x\xF0\x9F\x98", 2},             // truncated sequence is one U+FFFD
      {"\xC0\xAF", 2},
  };
  for (const auto& [text, units] : cases) EXPECT_EQ(Utf16Length(text), units) << text;
}

TEST(Utf16Test, OffsetsMapBothWays) {
  // a | 😀 (bytes 1-4, units 1-2) | é (bytes 5-6) | invalid byte 7 | b
  const std::string s = "a\xF0\x9F\x98\x80\xC3\xA9\xFF" "b";
  ASSERT_EQ(Utf16Length(s), 6u);

  const std::vector<std::pair<size_t, size_t>> utf16_to_byte = {
      {0, 0}, {1, 1}, {2, 1} /* inside the pair */, {3, 5}, {4, 7}, {5, 8}, {6, 9}, {100, 9}};
  for (const auto& [unit, byte] : utf16_to_byte) {
    EXPECT_EQ(Utf8OffsetOfUtf16(s, unit), byte) << "unit " << unit;
  }
  const std::vector<std::pair<size_t, size_t>> byte_to_utf16 = {
      {0, 0}, {1, 1}, {3, 1} /* inside the emoji */, {5, 3}, {6, 3}, {7, 4}, {8, 5}, {9, 6}, {50, 6}};
  for (const auto& [byte, unit] : byte_to_utf16) {
    EXPECT_EQ(Utf16OffsetOfUtf8(s, byte), unit) << "byte " << byte;
  }
}

TEST(Utf16Test, TruncateNeverSplitsACharacter) {
  struct Case {
    std::string input;
    size_t max_units;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"abc", 5, "abc"},
      {"abc", 2, "ab"},
      {"a\xF0\x9F\x98\x80" "b", 1, "a"},
      {"a\xF0\x9F\x98\x80" "b", 2, "a"},  // half a pair does not fit: drop it whole
      {"a\xF0\x9F\x98\x80" "b", 3, "a\xF0\x9F\x98\x80"},
      {"\xC3\xA9\xC3\xA9", 1, "\xC3\xA9"},
      {"e\xCC\x81x", 1, "e"},  // a combining mark is a character of its own
      {"\xF0\x9F\x98" "z", 1, "\xF0\x9F\x98"},  // the invalid run is one unit
      {"\xC3\xA9", 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TruncateUtf16(c.input, c.max_units), c.expected) << c.input << " / " << c.max_units;
  }
}

TEST(Utf16Test, CompareOrdinalUsesUtf16Order) {
  EXPECT_LT(CompareOrdinal("B", "a"), 0);  // upper case sorts first
  EXPECT_LT(CompareOrdinal("a", "ab"), 0);
  EXPECT_EQ(CompareOrdinal("\xC3\xA9", "\xC3\xA9"), 0);
  // U+FFFD is above the high surrogate of U+1F600 in UTF-16, though its UTF-8
  // bytes sort lower.
  const std::string replacement = "\xEF\xBF\xBD";
  const std::string emoji = "\xF0\x9F\x98\x80";
  EXPECT_GT(CompareOrdinal(replacement, emoji), 0);
  EXPECT_LT(CompareOrdinal("\xE2\x82\xAC", emoji), 0);  // € below the surrogates

  std::vector<std::string> names = {"b", replacement, emoji, "A", "a"};
  std::sort(names.begin(), names.end(), OrdinalLess());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "b", emoji, replacement}));
}

TEST(WhiteSpaceTest, MatchesUnicodeSeparatorsAndControls) {
  const std::vector<char32_t> white = {U' ',      U'\t',     U'\n',     U'\v',     U'\f',     U'\r',
                                       U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A',
                                       U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'};
  for (char32_t c : white) EXPECT_TRUE(IsWhiteSpace(c)) << static_cast<uint32_t>(c);
  // Format characters and the information separators are not white space.
  const std::vector<char32_t> not_white = {U'a', U'\u001F', U'\u200B', U'\uFEFF', U'\u180E', U'_',
                                           U'\U0001F600'};
  for (char32_t c : not_white) EXPECT_FALSE(IsWhiteSpace(c)) << static_cast<uint32_t>(c);
}

TEST(WhiteSpaceTest, TrimsUnicodeWhiteSpace) {
  const std::string s = "\xC2\xA0 x y\xE3\x80\x80\n";  // NBSP ... IDEOGRAPHIC SPACE
  EXPECT_EQ(Trim(s), "x y");
  EXPECT_EQ(TrimStart(s), "x y\xE3\x80\x80\n");
  EXPECT_EQ(TrimEnd(s), "\xC2\xA0 x y");
  EXPECT_EQ(Trim(" \t "), "");
  EXPECT_EQ(Trim("\xFF "), "\xFF");  // invalid bytes are not white space
  EXPECT_EQ(Trim("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");  // zero-width space stays

  EXPECT_TRUE(IsNullOrWhiteSpace(""));
  EXPECT_TRUE(IsNullOrWhiteSpace(" \r\n\xE2\x80\xA8"));
  EXPECT_FALSE(IsNullOrWhiteSpace("\xE2\x80\x8B"));
  EXPECT_FALSE(IsNullOrWhiteSpace(" . "));
}

TEST(LinesTest, SplitKeepsEmptyPiecesAndCarriageReturns) {
  using Lines = std::vector<std::string_view>;
  const std::vector<std::pair<std::string, Lines>> cases = {
      {"", {""}},
      {"a", {"a"}},
      {"a\n", {"a", ""}},
      {"\n\n", {"", "", ""}},
      {"a\r\nb", {"a\r", "b"}},
      {"a\rb", {"a\rb"}},
      {"x\n\ny\n", {"x", "", "y", ""}},
  };
  for (const auto& [text, lines] : cases) {
    EXPECT_EQ(SplitLines(text), lines) << text;
    EXPECT_EQ(JoinLines(SplitLines(text)), text);
  }
  EXPECT_EQ(JoinLines(std::vector<std::string>{"a", "", "b"}), "a\n\nb");
  EXPECT_EQ(JoinLines(std::vector<std::string>{}), "");
  EXPECT_EQ(Join(std::vector<std::string>{"a", "b", "c"}, ", "), "a, b, c");
}

TEST(CaseTest, InvariantSimpleMapping) {
  struct Case {
    std::string input;
    std::string upper;
    std::string lower;
  };
  const std::vector<Case> cases = {
      {"Hello", "HELLO", "hello"},
      {"stra\xC3\x9F" "e", "STRA\xC3\x9F" "E", "stra\xC3\x9F" "e"},  // ß has no simple upper case
      {"\xC4\xB1", "\xC4\xB1", "\xC4\xB1"},                           // dotless i keeps its case
      {"\xC4\xB0", "\xC4\xB0", "\xC4\xB0"},                           // dotted capital I too
      {"\xC7\x85", "\xC7\x84", "\xC7\x86"},                           // title-case Dž
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x83"},  // no final sigma
      {"\xF0\x90\x90\xA8" "\xC3\xA9", "\xF0\x90\x90\x80" "\xC3\x89", "\xF0\x90\x90\xA8" "\xC3\xA9"},  // Deseret
      {"a\xFF", "A\uFFFD", "a\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUpperInvariant(c.input), c.upper) << c.input;
    EXPECT_EQ(ToLowerInvariant(c.input), c.lower) << c.input;
  }
  EXPECT_EQ(ToLowerAscii("\xC3\x89" "AB"), "\xC3\x89" "ab");
  EXPECT_EQ(ToUpperAscii("\xC3\xA9" "ab"), "\xC3\xA9" "AB");
}

TEST(CaseTest, EqualsIgnoreCaseIsOrdinal) {
  struct Case {
    std::string a;
    std::string b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"", "", true},
      {"ABC", "abc", true},
      {"ab", "abc", false},
      {"\xC3\x89" "COLE", "\xC3\xA9" "cole", true},
      {"Stra\xC3\x9F" "e", "STRASSE", false},
      {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", true},
      {"k", "\xE2\x84\xAA", false},  // Kelvin sign is its own upper case
      {"\xFF", "\xFE", true},        // both read as U+FFFD
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(EqualsIgnoreCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
  EXPECT_TRUE(EqualsIgnoreCaseAscii("Content-Type", "content-TYPE"));
  EXPECT_FALSE(EqualsIgnoreCaseAscii("\xC3\x89", "\xC3\xA9"));
}

TEST(CaseTest, SearchIgnoringCase) {
  const std::string s = "Gr\xC3\xBC\xC3\x9F" "e WELT";  // "Grüße WELT"
  EXPECT_EQ(IndexOfIgnoreCase(s, "welt"), 8u);
  EXPECT_EQ(IndexOfIgnoreCase(s, "\xC3\x9C\xC3\x9F"), 2u);  // "Üß"
  EXPECT_EQ(IndexOfIgnoreCase(s, ""), 0u);
  EXPECT_EQ(IndexOfIgnoreCase(s, "welten"), std::string::npos);
  EXPECT_EQ(IndexOfIgnoreCase("", "a"), std::string::npos);

  EXPECT_TRUE(StartsWithIgnoreCase("\xC3\x89" "COLE normale", "\xC3\xA9" "cole"));
  EXPECT_FALSE(StartsWithIgnoreCase("ab", "abc"));
  EXPECT_TRUE(EndsWithIgnoreCase("report.TXT", ".txt"));
  EXPECT_TRUE(EndsWithIgnoreCase("a\xC3\x89", "\xC3\xA9"));
  EXPECT_TRUE(EndsWithIgnoreCase("abc", ""));
  EXPECT_FALSE(EndsWithIgnoreCase("a", "ba"));
  EXPECT_FALSE(EndsWithIgnoreCase("xa\xCC\x81", "\xC3\xA1"));  // decomposed vs precomposed
  EXPECT_TRUE(ContainsIgnoreCase("Hello World", "O w"));
  EXPECT_FALSE(ContainsIgnoreCase("Hello", "z"));

  EXPECT_TRUE(StartsWith("prefix-rest", "prefix"));
  EXPECT_FALSE(StartsWith("Prefix", "prefix"));
  EXPECT_TRUE(EndsWith("name.json", ".json"));
  EXPECT_TRUE(Contains("a needle here", "needle"));
}

}  // namespace
}  // namespace drov::common

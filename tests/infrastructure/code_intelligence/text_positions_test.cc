#include "infrastructure/code_intelligence/text_positions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "infrastructure/code_intelligence/code_patterns.h"

namespace drov::infrastructure::code_intelligence {
namespace {

using sdk::code_intelligence::SourceSpan;

TEST(TextPositionsTest, LineColumnFollowsLineFeedsOnly) {
  TextPositions positions("ab\r\ncd\n");
  struct Case {
    int32_t offset;
    TextPosition expected;
  };
  const Case cases[] = {
      {0, {1, 1}},    {-5, {1, 1}}, {2, {1, 3}},  // at the carriage return
      {3, {1, 4}},                                // the carriage return was a column
      {4, {2, 1}},    {6, {2, 3}},  {7, {3, 1}},  // after the final line feed
      {1000, {3, 1}},                             // beyond the end: after the last character
  };
  for (const Case& c : cases) EXPECT_EQ(positions.LineColumn(c.offset), c.expected) << c.offset;
}

TEST(TextPositionsTest, AstralCharactersCountTwoUnits) {
  std::string text = "a\U0001F600b\n\u00e9c";  // a, smiley (4 bytes), b, LF, e-acute (2 bytes), c
  TextPositions positions(text);
  EXPECT_EQ(positions.Utf16Length(), 7);
  EXPECT_EQ(positions.Utf16Offset(5), 3) << "b";
  EXPECT_EQ(positions.Utf16Offset(3), 1) << "a byte inside the smiley maps to its start";
  EXPECT_EQ(positions.Utf16Offset(9), 6) << "c";
  EXPECT_EQ(positions.Utf16Offset(500), 7);
  EXPECT_EQ(positions.LineColumn(3), (TextPosition{1, 4}));
  EXPECT_EQ(positions.SpanForBytes(5, 1), (SourceSpan{1, 4, 1, 5, 3, 4}));
  EXPECT_EQ(positions.SpanForBytes(9, 1), (SourceSpan{2, 2, 2, 3, 6, 7}));
}

TEST(TextPositionsTest, SpanForClampsLinesButNotTheEndOffset) {
  TextPositions positions("ab\ncd");
  EXPECT_EQ(positions.SpanFor(0, 3), (SourceSpan{1, 1, 2, 1, 0, 3})) << "match ending in LF";
  EXPECT_EQ(positions.SpanFor(4, 10), (SourceSpan{2, 2, 2, 3, 4, 14})) << "beyond the end";
  EXPECT_EQ(positions.SpanFor(0, 0), (SourceSpan{1, 1, 1, 1, 0, 0}));
  EXPECT_EQ(positions.SpanFor(-2, 1), (SourceSpan{1, 1, 1, 1, -2, -1}));
  EXPECT_EQ(TextPositions("").SpanFor(0, 3), (SourceSpan{1, 1, 1, 1, 0, 3}));
  EXPECT_EQ(TextPositions("abc").SpanFor(0, 3), (SourceSpan{1, 1, 1, 4, 0, 3}));
}

TEST(TextPositionsTest, CarriageReturnLineEndsAddAColumnToALineSpan) {
  const common::Regex& line = GetPattern(CodePattern::kMarkdownFenceLine);
  for (auto [text, end_column] : {std::pair{"```sh\nx", 6}, std::pair{"```sh\r\nx", 7}}) {
    TextPositions positions(text);
    auto match = line.MatchFirst(text);
    ASSERT_TRUE(match);
    EXPECT_EQ(positions.SpanForBytes(match->Index(), match->Length()).end_column, end_column);
  }
}

// The index against a walk from offset 0, over texts that put multi-byte
// characters, line feeds and invalid bytes across the 64-byte blocks.
TEST(TextPositionsTest, AgreesWithAWalkFromTheStart) {
  const std::string pieces[] = {
      "a", "\n", "\r", "\u00e9", "\u65e5", "\U0001F600", "\xff", "\xe6\x97", std::string(1, '\0')};
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    std::string text;
    size_t length = random() % 400;
    for (size_t i = 0; i < length; ++i) text += pieces[random() % std::size(pieces)];
    TextPositions positions(text);
    int32_t units = 0;
    TextPosition walked;
    std::vector<std::pair<int32_t, TextPosition>> expected;
    for (common::DecodedChar c : common::Utf8Chars(text)) {
      // Every byte of a character maps to the character's start.
      for (size_t byte = c.offset; byte < c.offset + c.length; ++byte) {
        ASSERT_EQ(positions.Utf16Offset(byte), units) << text;
      }
      ASSERT_EQ(positions.LineColumn(units), walked);
      expected.emplace_back(units, walked);
      units += static_cast<int32_t>(common::Utf16Width(c.code_point));
      if (c.code_point == U'\n') {
        walked = {walked.line + 1, 1};
      } else {
        walked.column += static_cast<int32_t>(common::Utf16Width(c.code_point));
      }
    }
    ASSERT_EQ(positions.Utf16Length(), units);
    ASSERT_EQ(positions.Utf16Offset(text.size()), units);
    ASSERT_EQ(positions.LineColumn(units), walked);
    // Lookups out of text order (they remember the last line) agree too.
    std::shuffle(expected.begin(), expected.end(), random);
    for (const auto& [offset, position] : expected) {
      ASSERT_EQ(positions.LineColumn(offset), position) << offset;
    }
  }
}

}  // namespace
}  // namespace drov::infrastructure::code_intelligence

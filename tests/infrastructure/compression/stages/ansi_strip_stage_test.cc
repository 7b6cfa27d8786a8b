/*
 * Checks the escape sequence stripper in two ways over one shared table. The first test compares
 * the stage's output with results written by hand; the second compares it with a regex replacement
 * using the stage's own pattern, first on the table and then on 5000 random texts. A change to the
 * pattern therefore has to be matched in the hand-written scan, and the other way round.
 */
#include "infrastructure/compression/stages/ansi_strip_stage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/regex.h"

namespace drov::infrastructure::compression::stages {
namespace {

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

const std::vector<Case>& Cases() {
  // Built on the first call and shared by both tests. Some literals are split after \x07 because a
  // hex escape takes in every hex digit that follows: "\x07c" would be the single escape 0x7C, not
  // BEL and "c".
  static const std::vector<Case> kCases = {
      {"colour around a word", "\x1B[1;31mERROR\x1B[0m: disk full", "ERROR: disk full"},
      {"every final letter",
       "\x1B[m\x1B[2J\x1B[K\x1B[1;1H\x1B[3A\x1B[2B\x1B[C\x1B[D\x1B[E\x1B[F"
       "\x1B[5G\x1B[1;2f\x1B[6n\x1B[s\x1B[u\x1B[4h\x1B[4lok",
       "ok"},
      {"sequences back to back", "\x1B[1m\x1B[32m\x1B[0mdone", "done"},
      {"window title before a word", "\x1B]0;build: step 3\x07word", "word"},
      {"title runs over line feeds to its BEL",
       "\x1B]0;a\nb\x07"
       "c",
       "c"},
      {"title ended by ESC \\ reaches the next BEL",
       "\x1B]8;;u\x1B\\link\x07"
       "after",
       "after"},
      {"title without any BEL stays", "\x1B]8;;http://x\x1B\\link\x1B]8;;\x1B\\",
       "\x1B]8;;http://x\x1B\\link\x1B]8;;\x1B\\"},
      {"character set before a letter", "\x1B(Bletter", "letter"},
      {"character set with a non-ASCII letter", "\x1B)\xC3\xA9x", "x"},
      {"character set needs a word character", "\x1B(-x", "\x1B(-x"},
      {"private mode stays whole", "\x1B[?25lhidden", "\x1B[?25lhidden"},
      {"other final letter stays", "\x1B[2Xy", "\x1B[2Xy"},
      {"unfinished sequence at the end", "tail\x1B[12", "tail\x1B[12"},
      {"lone escape", "a\x1Bz\x1B", "a\x1Bz\x1B"},
      {"nothing to strip", "plain\ntext\n", "plain\ntext\n"},
      {"empty", "", ""},
  };
  return kCases;
}

TEST(AnsiStripStageTest, StripsTheThreeFormsAndNothingElse) {
  AnsiStripStage stage;
  EXPECT_EQ(stage.Id(), "strip-ansi");
  for (const Case& c : Cases()) {
    EXPECT_EQ(stage.Apply(c.input), c.expected) << c.name;
  }
}

// The stage scans by hand instead of searching with the pattern (see the
// source); it must remove exactly the pattern's matches.
TEST(AnsiStripStageTest, RemovesExactlyTheMatchesOfThePattern) {
  const common::Regex pattern(AnsiStripStage::kAnsiPattern);
  AnsiStripStage stage;
  for (const Case& c : Cases()) {
    EXPECT_EQ(stage.Apply(c.input), pattern.Replace(c.input, "")) << c.name;
  }

  // Random texts over the characters that matter to the three forms.
  const std::vector<std::string> alphabet = {"\x1B", "[",  "]", "(",        ")", "1",
                                             ";",    "m",  "H", "B",        "?", "\x07",
                                             "a",    "\n", " ", "\xC3\xA9", "-", "\\"};
  // The fixed seed repeats the same texts on each run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937 random(20240301);
  // Both bounds are inclusive, hence the minus one.
  std::uniform_int_distribution<size_t> symbol(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int i = 0; i < 5000; ++i) {
    std::string text;
    // The length counts symbols, not bytes: the accented letter adds two bytes at once, so the
    // text stays valid UTF-8. A length of 0 tests the empty text.
    for (int n = length(random); n > 0; --n) text += alphabet[symbol(random)];
    ASSERT_EQ(stage.Apply(text), pattern.Replace(text, "")) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace drov::infrastructure::compression::stages

/*
 * Checks, from a table of texts, that long runs of line breaks shrink to two while shorter runs
 * and other text stay as they were.
 */
#include "infrastructure/compression/stages/blank_line_collapse_stage.h"

#include <gtest/gtest.h>

#include <string>

namespace drov::infrastructure::compression::stages {
namespace {

TEST(BlankLineCollapseStageTest, ShrinksRunsOfThreeOrMoreLineBreaksToTwo) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // Breaks are counted, not bytes: "\n\r\n\n" is three breaks and becomes "\n\n". In "\n\r\r\n\n"
  // the first carriage return has no line feed after it, so it splits the run into one break and
  // two, both too short to shrink.
  const Case cases[] = {
      {"three line feeds", "a\n\n\nb", "a\n\nb"},
      {"many line feeds", "a\n\n\n\n\n\n\nb", "a\n\nb"},
      {"two line feeds stay", "a\n\nb", "a\n\nb"},
      {"CRLF breaks become plain line feeds", "a\r\n\r\n\r\nb", "a\n\nb"},
      {"mixed breaks", "a\n\r\n\nb", "a\n\nb"},
      {"a space breaks the run", "a\n \n\nb", "a\n \n\nb"},
      {"a lone carriage return breaks the run", "a\n\r\r\n\nb", "a\n\r\r\n\nb"},
      {"at the start and the end", "\n\n\nx\n\n\n\n", "\n\nx\n\n"},
      {"several runs", "a\n\n\nb\n\n\n\nc", "a\n\nb\n\nc"},
      {"final line feed kept", "a\nb\n", "a\nb\n"},
      {"empty", "", ""},
  };
  BlankLineCollapseStage stage;
  EXPECT_EQ(stage.Id(), "collapse-blank-lines");
  for (const Case& c : cases) {
    EXPECT_EQ(stage.Apply(c.input), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace drov::infrastructure::compression::stages

/*
 * Checks that three or more equal neighbouring lines become the first line and a note with the
 * full count, while shorter runs stay.
 */
#include "infrastructure/compression/stages/deduplicate_stage.h"

#include <gtest/gtest.h>

#include <string>

namespace drov::infrastructure::compression::stages {
namespace {

TEST(DeduplicateStageTest, FoldsRunsOfThreeOrMoreNeighbouringLines) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // The count includes the line that is kept. Lines are the pieces between line feeds, so
  // "\n\n\n\n" holds five empty ones: the first stays, followed by the note for 5.
  const Case cases[] = {
      {"run of three", "a\na\na\nb", "a\n[... \u00d7 3 in all]\nb"},
      {"run of two stays", "a\na\nb", "a\na\nb"},
      {"only neighbours count", "a\nb\na", "a\nb\na"},
      {"five empty lines", "x\n\n\n\n\n\ny", "x\n\n[... \u00d7 5 in all]\ny"},
      {"run at the end", "b\na\na\na\na", "b\na\n[... \u00d7 4 in all]"},
      {"two runs in a row", "a\na\na\nb\nb\nb\nb",
       "a\n[... \u00d7 3 in all]\nb\n[... \u00d7 4 in all]"},
      {"a carriage return makes lines differ", "a\r\na\r\na", "a\r\na\r\na"},
      {"final line feed kept", "a\nb\n", "a\nb\n"},
      {"run before the final line feed", "a\na\na\n", "a\n[... \u00d7 3 in all]\n"},
      {"text of line feeds only", "\n\n\n\n", "\n[... \u00d7 5 in all]"},
      {"empty", "", ""},
  };
  DeduplicateStage stage;
  EXPECT_EQ(stage.Id(), "deduplicate");
  for (const Case& c : cases) {
    EXPECT_EQ(stage.Apply(c.input), c.expected) << c.name;
  }
}

TEST(DeduplicateStageTest, CountsLongRuns) {
  std::string text;
  // Each line brings its own line feed, so "done" starts a new line and the run ends at exactly
  // 100000.
  for (int i = 0; i < 100000; ++i) text += "Downloading...\n";
  text += "done";
  EXPECT_EQ(DeduplicateStage().Apply(text), "Downloading...\n[... \u00d7 100000 in all]\ndone");
}

}  // namespace
}  // namespace drov::infrastructure::compression::stages

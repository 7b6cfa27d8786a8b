/*
 * Checks the filter that removes progress bars and spinner lines but keeps rulers, tables, numbers
 * and diff lines that look much like them. The first test puts one line at a time between two
 * fixed lines, the second covers carriage returns as part of a line break and as a redraw in
 * place, and the last covers the line feeds around a removed line.
 */
#include "infrastructure/compression/stages/progress_filter_stage.h"

#include <gtest/gtest.h>

#include <string>

namespace drov::infrastructure::compression::stages {
namespace {

struct Case {
  const char* name;
  std::string line;
  // True when the whole line must vanish along with one line break; false when the text must come
  // back unchanged.
  bool dropped;
};

TEST(ProgressFilterStageTest, DropsBarAndSpinnerLines) {
  // Many cases come in near pairs that mark the border: "------ 50%" goes but "----------" stays,
  // "  45%" goes but "  40" stays, and a spinner frame goes alone but not with words after it.
  // Loosening one side tends to break its partner.
  const Case cases[] = {
      {"bar with percent", "[=====>    ] 45%", true},
      {"hash signs", "####", true},
      {"hashes after a ruler", "----#####", true},
      {"ruler with a percentage", "------ 50%", true},
      {"pipes and digits", "|||||| 12", true},
      {"bar with a count", "[==>   ] 3/40", true},
      {"empty bar at the start", "[          ] 0%", true},
      {"percent after spaces", "  45%", true},
      {"percent at the start", "100%", true},
      {"bar after a no-break space", "\u00A0[===]", true},
      {"digits before the bar", "12 [===]", false},
      // Data that is short or numeric is not progress.
      {"one space", " ", false},
      {"indented number", "  40", false},
      {"negative number", "  -4", false},
      {"lone brackets", "[", false},
      {"closing bracket", "  ]", false},
      {"empty array", "[]", false},
      {"elided part", "[...]", false},
      {"diff value removed", "- 0", false},
      {"diff value added", "+ NaN", false},
      {"diff line of a number", "-90", false},
      {"two dashes", "--", false},
      // Separators and rulers are data: YAML and TAP markers, Markdown
      // rules, setext underlines and table rows, column rulers, borders.
      {"ruler of dashes", "----------", false},
      {"ruler of equals signs", "==========", false},
      {"dots", "....", false},
      {"document start", "---", false},
      {"indented document end", "  ...", false},
      {"table separator row", "|---|:---:|--:|", false},
      {"column ruler", "------  ----------  -----", false},
      {"box border", "+------+------+", false},
      {"thematic break", "* * *", false},
      {"words", "Compiling main.c", false},
      {"bar then words", "[====] done", false},
      {"empty line", "", false},
      {"one tab", "\t", false},
      {"spinner frame", "\u280B", true},
      {"spinner frames and spaces", " \u2819 \u2839 ", true},
      {"spinner with an ideographic space", "\u2834\u3000", true},
      {"other Braille pattern", "\u28FF", true},
      {"spinner then words", "\u280B Installing packages", false},
      {"other symbol", "\u2605", false},
  };
  ProgressFilterStage stage;
  EXPECT_EQ(stage.Id(), "filter-progress");
  for (const Case& c : cases) {
    // With neighbours on both sides, a removed line that left its line feed behind would show up
    // as a blank line between "before" and "after".
    const std::string text = "before\n" + c.line + "\nafter";
    EXPECT_EQ(stage.Apply(text), c.dropped ? "before\nafter" : text) << c.name;
  }
}

TEST(ProgressFilterStageTest, CarriageReturnsOfLineBreaksAndRedraws) {
  struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
  };
  // A line redrawn in place is judged by all its pieces between carriage returns. "[=>   ]
  // 10%\r[===> ] 50%\r[=====] 100%" goes because every piece is a bar; "[==>  ] 40%\rDone." stays
  // whole because one piece is words. An empty piece before the first carriage return does not
  // save a bar, yet pieces that are all blank are kept.
  const TextCase cases[] = {
      {"bar in CRLF text", "a\r\n[==>  ] 10%\r\nb\r\n", "a\r\nb\r\n"},
      {"blank CRLF line stays", "a\r\n\r\nb", "a\r\n\r\nb"},
      {"tab in CRLF text stays", "a\r\n\t\r\nb", "a\r\n\t\r\nb"},
      {"spinner in CRLF text", "a\r\n\u280B\r\nb", "a\r\nb"},
      {"bar redrawn in place", "[=>   ] 10%\r[===> ] 50%\r[=====] 100%\r\ndone", "done"},
      {"bar redrawn without a final break", "x\n[=>  ] 5%\r[==> ] 9%", "x"},
      {"redraw from a carriage return first", "\r[==] 10%\nx", "x"},
      {"spinner redrawn", "\u280B\r\u2819\r\u2839\nok", "ok"},
      {"redrawn words stay", "Downloading 10%\rDownloading 100%\ndone",
       "Downloading 10%\rDownloading 100%\ndone"},
      {"bar overwritten by words stays", "[==>  ] 40%\rDone.\nx", "[==>  ] 40%\rDone.\nx"},
      {"blank redraws stay", "\t\r\t\nx", "\t\r\t\nx"},
  };
  ProgressFilterStage stage;
  for (const TextCase& c : cases) {
    EXPECT_EQ(stage.Apply(c.input), c.expected) << c.name;
  }
}

TEST(ProgressFilterStageTest, KeepsTheShapeOfTheText) {
  ProgressFilterStage stage;
  EXPECT_EQ(stage.Apply("a\n####\nb\n"), "a\nb\n");
  EXPECT_EQ(stage.Apply("####\nb"), "b");
  // Both lines are runs of one sign, but only the hash signs count as progress; the equals signs
  // are a ruler and stay.
  EXPECT_EQ(stage.Apply("####\n===="), "====");
  EXPECT_EQ(stage.Apply(""), "");
  // A lone line feed is two empty lines, and neither may be taken for progress.
  EXPECT_EQ(stage.Apply("\n"), "\n");
}

}  // namespace
}  // namespace drov::infrastructure::compression::stages

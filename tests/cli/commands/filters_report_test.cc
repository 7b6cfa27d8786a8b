#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/commands/filters_command.h"
#include "common/text.h"

namespace drov::cli::commands {
namespace {

using domain::filters::CompiledFilterDefinition;
using domain::filters::FilterSavingsEstimate;
using domain::filters::FilterScope;

std::vector<std::string> Lines(const std::string& report) {
  std::vector<std::string> lines;
  for (auto line : common::SplitLines(report)) lines.emplace_back(line);
  EXPECT_EQ(lines.back(), "");
  lines.pop_back();
  return lines;
}

CompiledFilterDefinition Filter(std::string id, FilterScope scope,
                                std::vector<std::string> applies_to) {
  CompiledFilterDefinition filter;
  filter.id = std::move(id);
  filter.scope = scope;
  filter.applies_to = std::move(applies_to);
  return filter;
}

FilterSavingsEstimate Estimate(std::string id, std::string applies, int before, int after) {
  FilterSavingsEstimate estimate;
  estimate.filter_id = std::move(id);
  estimate.applies_to = std::move(applies);
  estimate.original_tokens = before;
  estimate.compressed_tokens = after;
  return estimate;
}

TEST(FiltersReportTest, ListShowsScopeWordsAndExecutables) {
  EXPECT_EQ(RenderFilterList({}), "No filters found.\n");
  const std::string long_id(32, 'i');
  auto lines = Lines(RenderFilterList({
      Filter("npm-install", FilterScope::kBuiltIn, {"npm", "npx"}),
      Filter("mine", FilterScope::kUserGlobal, {}),
      Filter(long_id, FilterScope::kProjectLocal, {"make"}),
      Filter("odd", static_cast<FilterScope>(7), {}),
  }));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "ID" + std::string(28, ' ') + " SCOPE" + std::string(9, ' ') + " APPLIES-TO");
  EXPECT_EQ(lines[1], std::string(60, '-'));
  EXPECT_EQ(lines[2], "npm-install" + std::string(19, ' ') + " built-in      " + " npm, npx");
  EXPECT_EQ(lines[3], "mine" + std::string(26, ' ') + " user-global   " + " (any)");
  EXPECT_EQ(lines[4], long_id + " project-local " + " make");  // a long id pushes, never cut
  EXPECT_EQ(lines[5], "odd" + std::string(27, ' ') + " unknown       " + " (any)");
}

TEST(FiltersReportTest, TableAlignsRowsAndTotalsFromTheSums) {
  auto lines = Lines(RenderSavingsTable({
      Estimate("gradle", "gradle,gradlew,./gradlew", 2808, 7),
      Estimate("exact", std::string(22, 'a'), 10, 5),
      Estimate("tofu-fmt", "tofu", 1, 9),
  }));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0],
            "FILTER                     APPLIES                    ORIG     COMP    SAVED  SAVE%");
  EXPECT_EQ(lines[1], std::string(86, '-'));
  EXPECT_EQ(lines[2],
            "gradle                     gradle,gradlew,./gr...     2808        7     2801   100%");
  EXPECT_EQ(lines[3], "exact                      " + std::string(22, 'a') +
                          "       10        5        5    50%");
  EXPECT_EQ(lines[4],
            "tofu-fmt                   tofu                          1        9        0  -800%");
  EXPECT_EQ(lines[2].size(), 83u);
  EXPECT_EQ(lines[5], std::string(86, '-'));
  // Saved 2801 + 5 by rows, but the sums give 2819 -> 21: the lost 8 count.
  EXPECT_EQ(lines[6],
            "TOTAL                                                 2819       21     2798    99%");
}

TEST(FiltersReportTest, EmptyTablesTotalZero) {
  auto lines = Lines(RenderSavingsTable({}));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(common::Trim(lines[3].substr(5)), "0        0        0     0%");
  EXPECT_EQ(Lines(RenderSavingsMarkdown({})).back(), "| **TOTAL** |  | **0** | **0** | **0** | **0%** |");
}

TEST(FiltersReportTest, MarkdownEscapesPipesAndKeepsLongAppliesWhole) {
  EXPECT_EQ(RenderSavingsMarkdown({Estimate("a|b", "gradle,gradlew,./gradlew|x", 8, 5),
                                   Estimate("worse", "(any)", 2, 3)}),
            "| Filter | Applies | Original Tokens | Compressed Tokens | Saved Tokens | Saved |\n"
            "|---|---:|---:|---:|---:|---:|\n"
            "| a\\|b | gradle,gradlew,./gradlew\\|x | 8 | 5 | 3 | 38% |\n"
            "| worse | (any) | 2 | 3 | 0 | -50% |\n"
            "| **TOTAL** |  | **10** | **8** | **2** | **20%** |\n");
}

}  // namespace
}  // namespace drov::cli::commands

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/commands/trust_command.h"
#include "common/text.h"

namespace drov::cli::commands {
namespace {

using domain::filters::TrustRecord;

common::DateTimeOffset Utc(int h, int m, int s, int ms) {
  using namespace std::chrono;
  return common::DateTimeOffset{
      time_point_cast<common::Ticks>(sys_days{year{2026} / 5 / 9} + hours(h) + minutes(m) +
                                     seconds(s) + milliseconds(ms)),
      0};
}

std::vector<std::string> Lines(const std::string& report) {
  std::vector<std::string> lines;
  for (auto line : common::SplitLines(report)) lines.emplace_back(line);
  EXPECT_EQ(lines.back(), "");  // every line ends with a line feed
  lines.pop_back();
  return lines;
}

TEST(TrustStatusReportTest, NoRecordsIsOneLine) {
  EXPECT_EQ(RenderTrustStatus({}), "No trust records found.\n");
}

TEST(TrustStatusReportTest, ColumnsLineUpAndTheMinuteIsCutNotRounded) {
  const std::string hash = "ABCDEF0123456789" + std::string(48, '0');
  auto lines = Lines(RenderTrustStatus(
      {TrustRecord{"/repo", "/repo/.drov/filters/a.json", hash, Utc(23, 59, 59, 900)}}));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 117u);
  EXPECT_EQ(lines[0].substr(102), " HASH (first 8)");
  EXPECT_EQ(lines[1], std::string(115, '-'));
  EXPECT_EQ(lines[2], std::string("/repo") + std::string(35, ' ') + " a.json" + std::string(29, ' ') +
                          " 2026-05-09 23:59" + std::string(11, ' ') + "ABCDEF01");
  EXPECT_EQ(lines[2].size(), 112u);
}

TEST(TrustStatusReportTest, LongRootsAndFileNamesKeepTheirEnds) {
  const std::string root38 = "/" + std::string(37, 'r');
  const std::string root39 = "/a" + std::string(37, 'r');
  const std::string name33 = std::string(28, 'f') + ".json";
  const std::string name34 = "x" + name33;
  auto lines = Lines(RenderTrustStatus({
      TrustRecord{root38, root38 + "/.drov/filters/" + name33, "AB", Utc(1, 2, 0, 0)},
      TrustRecord{root39, root39 + "/.drov/filters/" + name34, "CD", Utc(1, 2, 0, 0)},
  }));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2].substr(0, 40 + 1 + 35), root38 + "  " + " " + name33 + "  ");
  const std::string ellipsis = "\u2026";
  EXPECT_EQ(lines[3].substr(0, ellipsis.size() + 37), ellipsis + std::string(37, 'r'));
  EXPECT_NE(lines[3].find(" " + ellipsis + name33.substr(1) + "  "), std::string::npos) << lines[3];
  EXPECT_TRUE(lines[3].ends_with("01:02           CD"));  // a short hash is shown whole
}

}  // namespace
}  // namespace drov::cli::commands

#include "cli/commands/parse_health_command.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace drov::cli::commands {
namespace {

using application::services::ParseHealthRow;
using domain::metrics::ParseTier;

TEST(ParseHealthCommandTest, EmptyReportSaysSo) {
  EXPECT_EQ(RenderParseHealthReport({}), "No parse metrics recorded yet. Run some commands first.\n");
}

TEST(ParseHealthCommandTest, TableIsAlignedAndLongValuesPushTheLineRight) {
  std::vector<ParseHealthRow> rows = {
      {"git", ParseTier::Passthrough, 3, 100.0},
      {"dotnet", ParseTier::Full, 1, 6.2},
      {"a-very-long-executable-name", ParseTier::Degraded, 1234567, 0.0},
      {"odd", static_cast<ParseTier>(5), 1, 50.0},
  };
  EXPECT_EQ(RenderParseHealthReport(rows),
            "EXECUTABLE           TIER            COUNT     PCT\n"
            "----------------------------------------------------\n"
            "git                  Passthrough         3  100.0%\n"
            "dotnet               Full                1    6.2%\n"
            "a-very-long-executable-name Degraded       1234567    0.0%\n"
            "odd                  Unknown             1   50.0%\n");
}

// End to end: a fresh data directory has nothing to report; wrapped runs
// fill the table, one row per program and tier.
TEST(ParseHealthCommandTest, ReportsWhatWrappedRunsRecorded) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "home");
  testing::RunSpec spec;
  spec.env = {{"HOME", (dir.path() / "home").string()},
              {"DROV_STORAGE_PATH", (dir.path() / "data").string()}};
  spec.cwd = dir.path();

  testing::ProcessRun empty = testing::RunDrov({"parse-health"}, spec);
  EXPECT_EQ(empty.exit_code, 0) << empty.err;
  EXPECT_EQ(empty.out, "No parse metrics recorded yet. Run some commands first.\n");

  for (const char* line : {"true", "true", "echo hi", "false"}) {
    testing::RunDrov({"-c", line}, spec);
  }
  testing::ProcessRun report = testing::RunDrov({"parse-health"}, spec);
  EXPECT_EQ(report.exit_code, 0) << report.err;
  EXPECT_EQ(report.out,
            "EXECUTABLE           TIER            COUNT     PCT\n"
            "----------------------------------------------------\n"
            "echo                 Passthrough         1  100.0%\n"
            "false                Passthrough         1  100.0%\n"
            "true                 Passthrough         2  100.0%\n");
}

TEST(ParseHealthCommandTest, UnusableDatabaseStillExitsZero) {
  testing::TempDir dir;
  dir.Write("data/drov.db", std::string(300, 'x'));
  testing::RunSpec spec;
  spec.env = {{"HOME", dir.path().string()}, {"DROV_STORAGE_PATH", (dir.path() / "data").string()}};
  testing::ProcessRun run = testing::RunDrov({"parse-health"}, spec);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "No parse metrics recorded yet. Run some commands first.\n");
}

}  // namespace
}  // namespace drov::cli::commands

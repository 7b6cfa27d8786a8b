#include <gtest/gtest.h>

#include <chrono>

#include "domain/runner/command_invocation.h"
#include "domain/runner/command_metrics_record.h"
#include "domain/runner/command_output.h"
#include "domain/runner/compression_options.h"
#include "domain/runner/compression_result.h"

namespace drov::domain::runner {
namespace {

using std::chrono::seconds;

TEST(RunRecordsTest, FactoriesSetTheDocumentedDefaults) {
  const CommandInvocation buffered = CommandInvocation::Buffered("git", {"status"}, "git status");
  EXPECT_EQ(buffered.mode, ToolRunMode::Buffered);
  EXPECT_EQ(buffered.timeout, seconds(30));
  EXPECT_FALSE(buffered.working_directory);
  EXPECT_TRUE(buffered.env_overrides.empty());

  const CommandInvocation passthrough =
      CommandInvocation::Passthrough("git", {"status"}, "git status");
  EXPECT_EQ(passthrough.mode, ToolRunMode::Passthrough);
  EXPECT_EQ(passthrough.timeout, seconds(30));

  CommandInvocation longer = buffered;
  longer.timeout = seconds(600);
  EXPECT_NE(longer, buffered);
  longer.timeout = seconds(30);
  EXPECT_EQ(longer, buffered);
}

TEST(RunRecordsTest, TimedOutOutputAlwaysReports124) {
  const CommandOutput output = CommandOutput::CreateTimedOut(seconds(2), "out", "err");
  EXPECT_EQ(output.exit_code, 124);
  EXPECT_TRUE(output.was_timed_out);
  EXPECT_EQ(output.stdout_text, "out");
  EXPECT_EQ(output.stderr_text, "err");
  EXPECT_FALSE(CommandOutput::Captured("", "", 124, seconds(1)).was_timed_out);
}

TEST(RunRecordsTest, PassthroughResultAndDefaultOptions) {
  const CompressionResult result = CompressionResult::Passthrough("", 0);
  EXPECT_EQ(result.original_tokens, 0);
  EXPECT_EQ(result.compressed_tokens, 0);
  EXPECT_EQ(result.reducer_id, "passthrough");
  EXPECT_TRUE(result.stages_applied.empty());
  EXPECT_EQ(result.tier, metrics::ParseTier::Passthrough);
  EXPECT_FALSE(result.filter_id);

  const CompressionOptions& options = CompressionOptions::Default();
  EXPECT_EQ(&options, &CompressionOptions::Default());
  EXPECT_EQ(options, (CompressionOptions{80, 80, 500, false, false, true, 50}));
}

TEST(RunRecordsTest, EveryMetricsRecordGetsItsOwnId) {
  const CommandMetricsRecord first;
  const CommandMetricsRecord second;
  EXPECT_NE(first.id, second.id);
  EXPECT_FALSE(first.id.IsEmpty());
  EXPECT_TRUE(first.session_id.IsEmpty());
  EXPECT_FALSE(first.tee_artifact_id);
}

}  // namespace
}  // namespace drov::domain::runner

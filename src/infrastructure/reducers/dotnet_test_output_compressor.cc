#include "infrastructure/reducers/dotnet_test_output_compressor.h"

#include <vector>

#include "common/regex.h"
#include "common/text.h"
#include "infrastructure/reducers/reducer_text.h"

namespace drov::infrastructure::reducers {
namespace {

using common::LazyRegex;
using common::RegexOptions;
using domain::runner::CommandInvocation;
using domain::runner::CommandOutput;
using domain::runner::CompressionOptions;

// More assertion lines than this from one failed test add noise, not facts.
constexpr int kMaxAssertionLinesPerFailure = 10;

constinit const LazyRegex kIsFailedTestLine("^\\s*(Failed|X)\\s+.+?\\s+\\[",
                                            RegexOptions::IgnoreCase);
constinit const LazyRegex kIsStackTraceHeader("^\\s+Stack Trace:", RegexOptions::IgnoreCase);
constinit const LazyRegex kIsStackFrame("^\\s+at\\s+\\S+");
constinit const LazyRegex kIsAssertionLine(
    "^\\s+(Assert\\.|Expected|Actual|Message:|System\\.\\w+Exception)", RegexOptions::IgnoreCase);
constinit const LazyRegex kIsSummaryLine("^(Passed!|Failed!)\\s+-\\s+Failed:",
                                         RegexOptions::IgnoreCase);
constinit const LazyRegex kIsTestRunLine("^Test run for", RegexOptions::IgnoreCase);
constinit const LazyRegex kIsCountLine("^\\s+(Total|Passed|Failed|Skipped|Duration):",
                                       RegexOptions::IgnoreCase);

// Appends the lines that describe failed tests. A failure's block runs from
// its name line to the first blank line or the summary line.
void SelectFailures(const std::vector<std::string_view>& lines,
                    std::vector<std::string_view>& kept) {
  bool in_failure = false;
  bool in_stack_trace = false;
  bool frame_taken = false;
  int assertion_count = 0;
  for (std::string_view line : lines) {
    if (kIsFailedTestLine->IsMatch(line)) {
      kept.push_back(line);
      in_failure = true;
      in_stack_trace = false;
      frame_taken = false;
      assertion_count = 0;
    } else if (!in_failure) {
      continue;
    } else if (kIsStackTraceHeader->IsMatch(line)) {
      kept.push_back(line);
      in_stack_trace = true;
      frame_taken = false;
    } else if (in_stack_trace) {
      // The first frame points at the failing test; the rest is framework.
      if (!frame_taken && kIsStackFrame->IsMatch(line)) {
        kept.push_back(line);
        frame_taken = true;
      }
      if (common::IsNullOrWhiteSpace(line)) {
        in_failure = false;
        in_stack_trace = false;
      }
    } else if (kIsAssertionLine->IsMatch(line)) {
      if (assertion_count < kMaxAssertionLinesPerFailure) kept.push_back(line);
      ++assertion_count;
    } else if (common::IsNullOrWhiteSpace(line) || kIsSummaryLine->IsMatch(line)) {
      in_failure = false;
    }
  }
}

void SelectSummary(const std::vector<std::string_view>& lines,
                   std::vector<std::string_view>& kept) {
  for (std::string_view line : lines) {
    if (kIsTestRunLine->IsMatch(line) || kIsSummaryLine->IsMatch(line) ||
        kIsCountLine->IsMatch(line)) {
      kept.push_back(line);
    }
  }
}

}  // namespace

DotnetTestOutputCompressor::DotnetTestOutputCompressor(
    const application::ports::ITokenCounter& token_counter)
    : ToolReducer(token_counter) {}

const std::string& DotnetTestOutputCompressor::Id() const {
  static const std::string kId = "dotnet-test";
  return kId;
}

bool DotnetTestOutputCompressor::CanHandle(const CommandInvocation& invocation) const {
  return invocation.executable == "dotnet" && !invocation.arguments.empty() &&
         invocation.arguments.front() == "test";
}

ToolReducer::Reduced DotnetTestOutputCompressor::Reduce(const CommandInvocation&,
                                                        const CommandOutput&,
                                                        std::string_view input, int,
                                                        const CompressionOptions&) const {
  const std::vector<std::string_view> lines = common::SplitLines(input);
  std::vector<std::string_view> kept;
  SelectFailures(lines, kept);
  SelectSummary(lines, kept);
  return {OrWholeInput(JoinKeptLines(kept), input), {}, {"parse-failures", "parse-summary"}};
}

}  // namespace drov::infrastructure::reducers

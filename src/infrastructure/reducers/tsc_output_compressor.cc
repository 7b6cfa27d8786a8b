#include "infrastructure/reducers/tsc_output_compressor.h"

#include <deque>
#include <optional>
#include <vector>

#include "common/regex.h"
#include "common/text.h"
#include "infrastructure/compression/stages/ansi_strip_stage.h"
#include "infrastructure/reducers/reducer_text.h"

namespace drov::infrastructure::reducers {
namespace {

using common::LazyRegex;
using common::RegexOptions;
using domain::runner::CommandInvocation;
using domain::runner::CommandOutput;
using domain::runner::CompressionOptions;

// file(line,col): error TS1234: — the compiler's plain (non-pretty) format.
constinit const LazyRegex kIsDiagnosticLine("^(.+)\\(\\d+,\\d+\\):\\s+(error|warning)\\s+TS\\d+:",
                                            RegexOptions::IgnoreCase);
// file:line:col - error TS1234: — the --pretty format (colours removed); its
// code frame follows after a blank line and is not kept.
constinit const LazyRegex kIsPrettyDiagnosticLine(
    "^(.+?):\\d+:\\d+ - (error|warning)\\s+TS\\d+:", RegexOptions::IgnoreCase);
constinit const LazyRegex kIsSummaryLine("^Found \\d+ error", RegexOptions::IgnoreCase);
constinit const LazyRegex kIsContinuationLine("^\\s{2,}");

}  // namespace

TscOutputCompressor::TscOutputCompressor(const application::ports::ITokenCounter& token_counter)
    : ToolReducer(token_counter) {}

const std::string& TscOutputCompressor::Id() const {
  static const std::string kId = "tsc";
  return kId;
}

bool TscOutputCompressor::CanHandle(const CommandInvocation& invocation) const {
  if (invocation.executable == "tsc") return true;
  return invocation.executable == "npx" && !invocation.arguments.empty() &&
         invocation.arguments.front() == "tsc";
}

ToolReducer::Reduced TscOutputCompressor::Reduce(const CommandInvocation&, const CommandOutput&,
                                                 std::string_view input, int,
                                                 const CompressionOptions&) const {
  // --pretty colours every part of a diagnostic line.
  const std::string plain = compression::stages::AnsiStripStage().Apply(input);

  // Kept lines view the input or, for the file headers made here, `headers`
  // (a deque, so earlier headers stay where they are as more are added).
  std::deque<std::string> headers;
  std::vector<std::string_view> kept;
  std::optional<std::string_view> last_file;
  bool in_diagnostic = false;
  const std::vector<std::string_view> lines = common::SplitLines(plain);
  for (std::string_view line : lines) {
    auto match = kIsDiagnosticLine->MatchFirst(line);
    if (!match) match = kIsPrettyDiagnosticLine->MatchFirst(line);
    if (match) {
      std::string_view file = match->Group(1).value;
      if (!last_file || *last_file != file) {
        headers.push_back("=== " + std::string(file) + " ===");
        kept.push_back(headers.back());
        last_file = file;
      }
      kept.push_back(line);
      in_diagnostic = true;
    } else if (kIsSummaryLine->IsMatch(line)) {
      kept.push_back(line);
      in_diagnostic = false;
    } else if (in_diagnostic && kIsContinuationLine->IsMatch(line)) {
      kept.push_back(line);
    } else {
      in_diagnostic = false;
    }
  }
  return {OrWholeInput(JoinKeptLines(kept), input), {}, {"parse-diagnostics"}};
}

}  // namespace drov::infrastructure::reducers

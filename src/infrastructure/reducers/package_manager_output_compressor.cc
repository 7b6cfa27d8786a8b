#include "infrastructure/reducers/package_manager_output_compressor.h"

#include <algorithm>
#include <iterator>
#include <string_view>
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
using domain::runner::CompressionResult;

// Error, warning and hint markers of the three tools, at the start of a line
// or after white space.
constinit const LazyRegex kIsErrorLine(
    "(^|\\s)(npm (ERR!|error|warn)|ERR_PNPM|pnpm ERR!|Error:|error |warning |hint:)",
    RegexOptions::IgnoreCase);
constinit const LazyRegex kIsPeerConflictLine("\\bpeer\\b.*(conflict|unmet|incompatible)",
                                              RegexOptions::IgnoreCase);
// npm puts the verb first: "added 134 packages in 30s", "up to date, audited
// 135 packages in 1s".
constinit const LazyRegex kIsInstallSummaryLine(
    "(packages|dependencies).*(added|removed|updated|installed)"
    "|\\b(added|removed|changed|audited)\\s+\\d+\\s+packages?\\b",
    RegexOptions::IgnoreCase);

bool IsKeptLine(std::string_view line) {
  return kIsErrorLine->IsMatch(line) || kIsPeerConflictLine->IsMatch(line) ||
         kIsInstallSummaryLine->IsMatch(line);
}

}  // namespace

PackageManagerOutputCompressor::PackageManagerOutputCompressor(
    const application::ports::ITokenCounter& token_counter)
    : token_counter_(token_counter) {}

const std::string& PackageManagerOutputCompressor::Id() const {
  static const std::string kId = "pkg-manager";
  return kId;
}

bool PackageManagerOutputCompressor::CanHandle(const CommandInvocation& invocation) const {
  const std::string& program = invocation.executable;
  if (program != "npm" && program != "pnpm" && program != "yarn") return false;
  // Only what installs or removes packages: `npm test`, `npm run`, `pnpm
  // exec` print the output of the tool they run, whose failing tests and
  // diagnostics this reducer's patterns would throw away.
  const auto subcommand = std::find_if(invocation.arguments.begin(), invocation.arguments.end(),
                                       [](const std::string& arg) { return !arg.starts_with('-'); });
  if (subcommand == invocation.arguments.end()) return program == "yarn";  // bare yarn installs
  static constexpr std::string_view kInstallTypes[] = {
      "install", "i", "ci", "add", "update", "upgrade", "remove", "uninstall", "rm"};
  return std::find(std::begin(kInstallTypes), std::end(kInstallTypes), *subcommand) !=
         std::end(kInstallTypes);
}

CompressionResult PackageManagerOutputCompressor::Compress(const CommandInvocation&,
                                                           const CommandOutput& output,
                                                           const CompressionOptions& options) const {
  const std::string input = output.CombinedText();
  const int tokens_before = token_counter_.EstimateTokens(input);
  if (output.exit_code == 0 && tokens_before <= options.small_output_threshold) {
    return CompressionResult::Passthrough(std::string(common::TrimEnd(input)), tokens_before);
  }
  std::string text = KeepLinesOrWholeInput(input, IsKeptLine);
  const int tokens_after = token_counter_.EstimateTokens(text);
  return CompressionResult::From(std::move(text), tokens_before, tokens_after, Id(),
                                 {"parse-errors"}, false);
}

}  // namespace drov::infrastructure::reducers

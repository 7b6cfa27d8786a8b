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
    : ToolReducer(token_counter) {}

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

ToolReducer::Reduced PackageManagerOutputCompressor::Reduce(
    const CommandInvocation&, const CommandOutput& output, std::string_view input, int tokens,
    const CompressionOptions& options) const {
  if (output.exit_code == 0 && tokens <= options.small_output_threshold) {
    Reduced whole{std::string(common::TrimEnd(input))};
    whole.passthrough = true;
    return whole;
  }
  return {KeepLinesOrWholeInput(input, IsKeptLine), {}, {"parse-errors"}};
}

}  // namespace drov::infrastructure::reducers

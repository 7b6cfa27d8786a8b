#include "infrastructure/reducers/dotnet_build_output_compressor.h"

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

// A compiler or analyser diagnostic with its (line,col) position.
constinit const LazyRegex kIsDiagnosticLine(
    "^\\s*.+\\(\\d+,\\d+\\)\\s*:\\s*(error|warning)\\s+[A-Z]{1,4}\\d{3,5}\\s*:",
    RegexOptions::IgnoreCase);
// Diagnostics without a position: restore (NU1101), MSBuild (MSB1009) and
// compiler-wide (CSC : error CS5001) errors name their origin, not a line.
constinit const LazyRegex kIsUnpositionedDiagnosticLine(":\\s*(error|warning)\\s+[A-Z]+[0-9]+:",
                                                        RegexOptions::IgnoreCase);
constinit const LazyRegex kIsBuildResultLine("^Build (succeeded|FAILED)\\.",
                                             RegexOptions::IgnoreCase);
constinit const LazyRegex kIsSummaryCountLine("^\\s*\\d+\\s+(Error|Warning)",
                                              RegexOptions::IgnoreCase);
constinit const LazyRegex kIsTimeElapsedLine("^Time Elapsed", RegexOptions::IgnoreCase);
constinit const LazyRegex kIsProjectTargetLine("^\\s+\\S+\\s+->");

bool IsKeptBuildLine(std::string_view line) {
  return kIsDiagnosticLine->IsMatch(line) || kIsUnpositionedDiagnosticLine->IsMatch(line) ||
         kIsBuildResultLine->IsMatch(line) || kIsSummaryCountLine->IsMatch(line) ||
         kIsTimeElapsedLine->IsMatch(line) || kIsProjectTargetLine->IsMatch(line);
}

}  // namespace

DotnetBuildOutputCompressor::DotnetBuildOutputCompressor(
    const application::ports::ITokenCounter& token_counter)
    : ToolReducer(token_counter) {}

const std::string& DotnetBuildOutputCompressor::Id() const {
  static const std::string kId = "dotnet-build";
  return kId;
}

bool DotnetBuildOutputCompressor::CanHandle(const CommandInvocation& invocation) const {
  return invocation.executable == "dotnet" && !invocation.arguments.empty() &&
         invocation.arguments.front() == "build";
}

ToolReducer::Reduced DotnetBuildOutputCompressor::Reduce(const CommandInvocation&,
                                                         const CommandOutput&,
                                                         std::string_view input, int,
                                                         const CompressionOptions&) const {
  return {KeepLinesOrWholeInput(input, IsKeptBuildLine), {}, {"parse-diagnostics"}};
}

}  // namespace drov::infrastructure::reducers

#include "infrastructure/filters/build_tool_transforms.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "common/regex.h"
#include "common/text.h"
#include "infrastructure/filters/signal_lines.h"
#include "infrastructure/filters/transform_helpers.h"

namespace drov::infrastructure::filters::transforms {
namespace {

using common::Contains;
using common::StartsWith;

constinit common::LazyRegex kNinjaProgress("^\\[(\\d+)/(\\d+)\\]\\s+");
// A build step of ninja ("[12/300] Building CXX object …") or of the
// Makefile generator ("[ 45%] Building CXX object …", "[100%] Built target x").
constinit common::LazyRegex kBuildStep("^\\[(?:\\d+/\\d+|\\s*\\d+%)\\] ");
constinit common::LazyRegex kLinkerContext("^\\S*\\bld: .*: in function ");
constinit common::LazyRegex kCtestStart("^\\s*Start\\s+\\d+: ");
constinit common::LazyRegex kCtestResult("^\\s*\\d+/\\d+ Test\\s+#\\d+: ");
constinit common::LazyRegex kCtestPassed("\\sPassed\\s+[\\d.]+ sec$");
constinit common::LazyRegex kCtestSummary("^\\d+% tests passed, \\d+ tests? failed out of \\d+");
// What ctest itself says before a test it could not run.
constinit common::LazyRegex kCtestProblem("\\b(?:error|unable|could not|cannot|failed)\\b",
                                          common::RegexOptions::IgnoreCase);

void AppendIndented(std::string& out, const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\n";
    out += "  ";
    out += lines[i];
  }
}

/// Every warning: each is a finding with its location that the agent acts on.
void AppendWarnings(std::string& out, const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) {
    out += "\n  ";
    out += warning;
  }
}

/// A compiler or linker error line of a build log.
bool IsCompileError(std::string_view lower) {
  return Contains(lower, "error:") || Contains(lower, "fatal error") ||
         Contains(lower, "undefined reference to");
}

/// One CMake message or build error: its first line and the indented lines
/// that continue it (CMake says there which package is missing and which
/// variable to set).
struct CmakeEntry {
  std::string text;
  bool counted = true;  // "FAILED:" only names the target of a counted error
};

}  // namespace

std::string Cmake(std::string_view text) {
  const std::string_view trimmed = common::Trim(text);
  if (trimmed.empty()) return "ok";

  std::vector<CmakeEntry> errors;
  std::vector<CmakeEntry> warnings;
  // The CMake message whose continuation lines follow: the last entry of
  // this list.
  std::vector<CmakeEntry>* block = nullptr;
  for (const auto line : Lines(trimmed)) {
    if (block != nullptr) {
      if (common::IsNullOrWhiteSpace(line)) continue;
      if (line.front() == ' ' || line.front() == '\t') {
        block->back().text += "\n  ";
        block->back().text += common::TrimEnd(line);
        continue;
      }
      block = nullptr;
    }
    const std::string_view start = common::TrimStart(line);
    const std::string lower = common::ToLowerInvariant(line);
    if (Contains(line, "CMake Error")) {
      errors.push_back({std::string(common::Trim(line))});
      block = &errors;
    } else if (Contains(line, "CMake Warning") || Contains(line, "CMake Deprecation Warning")) {
      warnings.push_back({std::string(common::Trim(line))});
      block = &warnings;
    } else if (StartsWith(start, "ERROR:") || IsCompileError(lower)) {
      // `cmake --build` after a re-configure prints "Configuring done" and
      // then the build: its failures must not read as "configured ok".
      errors.push_back({std::string(common::Trim(line))});
    } else if (StartsWith(start, "FAILED:") || kLinkerContext->IsMatch(line)) {
      // The target that failed and the linker's "in function" line that says
      // where an undefined reference comes from.
      errors.push_back({std::string(common::Trim(line)), false});
    } else if (StartsWith(start, "WARNING:") || Contains(lower, "warning:")) {
      warnings.push_back({std::string(common::Trim(line))});
    }
  }

  auto append_entries = [](std::string& out, const std::vector<CmakeEntry>& entries) {
    for (const CmakeEntry& entry : entries) {
      out += "\n  ";
      out += entry.text;
    }
  };
  std::string out;
  if (!errors.empty()) {
    std::int64_t counted = 0;
    for (const CmakeEntry& entry : errors) counted += entry.counted ? 1 : 0;
    AppendNumber(out, counted);
    out += " errors:";
    append_entries(out, errors);
    if (!warnings.empty()) {
      out += "\n";
      AppendNumber(out, static_cast<std::int64_t>(warnings.size()));
      out += " warnings:";
      append_entries(out, warnings);
    }
    // The verdict stays as printed: "-- Configuring incomplete, errors
    // occurred!", make's "not remade because of errors".
    for (const auto line : Lines(trimmed)) {
      if (IsSummaryLine(line) && !Contains(line, "Build files have been written")) {
        out += "\n";
        out += common::Trim(line);
      }
    }
    return out;
  }
  if (!Contains(trimmed, "Configuring done") &&
      !Contains(trimmed, "Build files have been written")) {
    if (warnings.empty()) {
      // Build steps only say that the build went on: a build that printed
      // nothing else is ok, and the steps never push its other lines out.
      std::vector<std::string_view> other;
      std::string_view last_step;
      for (const auto line : Lines(trimmed)) {
        if (kBuildStep->IsMatch(line)) {
          last_step = line;
        } else {
          other.push_back(line);
        }
      }
      if (other.empty()) return "ok (last step: " + std::string(common::Trim(last_step)) + ")";
      return CompactLines(common::JoinLines(other), 10);
    }
    // A build (`cmake --build`) that succeeded with warnings.
    AppendNumber(out, static_cast<std::int64_t>(warnings.size()));
    out += " warnings:";
    append_entries(out, warnings);
    return out;
  }
  // Where the build files went is what the next command needs.
  std::string_view written;
  for (const auto line : Lines(trimmed)) {
    if (Contains(line, "Build files have been written to:")) written = common::Trim(line);
  }
  out = "CMake configured ok";
  if (!warnings.empty()) {
    out += " (";
    AppendNumber(out, static_cast<std::int64_t>(warnings.size()));
    out += " warnings)";
    append_entries(out, warnings);
  }
  if (!written.empty()) {
    out += "\n";
    out += written;
  }
  return out;
}

std::string Ctest(std::string_view text) {
  const std::string_view trimmed = common::Trim(text);
  if (trimmed.empty()) return "ok";

  std::vector<std::string_view> kept;
  std::vector<std::string_view> before_result;  // since the last test started
  bool recognised = false;
  bool in_failed_output = false;  // --output-on-failure prints it after the result
  bool in_failed_list = false;
  for (const auto line : Lines(trimmed)) {
    if (in_failed_list && StartsWith(line, "\t")) {
      kept.push_back(line);
      continue;
    }
    in_failed_list = false;
    if (kCtestStart->IsMatch(line)) {
      before_result.clear();
      in_failed_output = false;
    } else if (kCtestResult->IsMatch(line)) {
      recognised = true;
      in_failed_output = !kCtestPassed->IsMatch(line);
      if (in_failed_output) {
        for (const auto earlier : before_result) {
          if (kCtestProblem->IsMatch(earlier)) kept.push_back(earlier);
        }
        kept.push_back(line);
      }
      before_result.clear();
    } else if (kCtestSummary->IsMatch(line) || StartsWith(line, "Errors while running CTest")) {
      recognised = true;
      in_failed_output = false;
      kept.push_back(line);
    } else if (StartsWith(line, "The following tests FAILED:")) {
      in_failed_list = true;
      kept.push_back(line);
    } else if (!common::IsNullOrWhiteSpace(line)) {
      if (in_failed_output) {
        kept.push_back(line);
      } else {
        before_result.push_back(line);
      }
    }
  }
  if (!recognised) return CompactLines(trimmed, 10);
  return common::JoinLines(kept);
}

std::string Ninja(std::string_view text) {
  const std::string_view trimmed = common::Trim(text);
  if (trimmed.empty()) return "ninja: ok";

  std::int64_t done = 0;
  std::int64_t total = 0;
  std::int64_t error_count = 0;
  bool stopped = false;
  std::vector<std::string> errors;    // error lines and the FAILED: lines naming their targets
  std::vector<std::string> warnings;  // distinct, in order of first sight
  std::unordered_set<std::string> seen;
  for (const auto line : Lines(trimmed)) {
    const std::string_view stripped = common::Trim(line);
    if (const auto match = kNinjaProgress->MatchFirst(stripped)) {
      done = ParseInt32OrZero(match->Group(1).value);
      total = ParseInt32OrZero(match->Group(2).value);
      continue;
    }
    const std::string lower = common::ToLowerInvariant(line);
    if (Contains(lower, "ninja: build stopped")) {
      stopped = true;
    } else if (StartsWith(stripped, "FAILED: ")) {
      errors.emplace_back(stripped);
    } else if (IsCompileError(lower) || Contains(lower, "ninja: error")) {
      errors.emplace_back(stripped);
      ++error_count;
    } else if (Contains(lower, "warning:")) {
      // The same warning of a header compiled by several files is one.
      std::string warning(stripped);
      if (seen.insert(warning).second) warnings.push_back(std::move(warning));
    }
  }

  std::string out;
  if (!errors.empty() || stopped) {
    out = "ninja: FAILED (";
    AppendNumber(out, error_count);
    out += " errors, ";
    AppendNumber(out, static_cast<std::int64_t>(warnings.size()));
    out += " unique warnings, ";
    AppendNumber(out, done);
    out += "/";
    AppendNumber(out, total);
    out += " steps)";
    if (!errors.empty()) out += "\n";
    AppendIndented(out, errors);
  } else {
    out = "ninja: ok (";
    AppendNumber(out, done);
    out += "/";
    AppendNumber(out, total);
    out += " steps)";
  }
  if (!warnings.empty()) {
    out += "\n";
    AppendNumber(out, static_cast<std::int64_t>(warnings.size()));
    out += " unique warnings:";
    AppendWarnings(out, warnings);
  }
  return out;
}

}  // namespace drov::infrastructure::filters::transforms

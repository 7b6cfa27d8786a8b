#include "infrastructure/filters/build_tool_transforms.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "common/regex.h"
#include "common/text.h"
#include "infrastructure/filters/transform_helpers.h"

namespace drov::infrastructure::filters::transforms {
namespace {

using common::Contains;
using common::StartsWith;

constinit common::LazyRegex kNinjaProgress("^\\[(\\d+)/(\\d+)\\]\\s+");
constinit common::LazyRegex kLocationPrefix("[^\\s:]+:\\d+:\\d+:\\s*");

constexpr std::size_t kMaxListed = 10;

void AppendIndented(std::string& out, const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size() && i < kMaxListed; ++i) {
    if (i > 0) out += "\n";
    out += "  ";
    out += lines[i];
  }
}

}  // namespace

std::string Cmake(std::string_view text) {
  const std::string_view trimmed = common::Trim(text);
  if (trimmed.empty()) return "ok";

  std::vector<std::string> errors;
  std::int64_t warnings = 0;
  for (const auto line : Lines(trimmed)) {
    const std::string_view start = common::TrimStart(line);
    // `cmake --build` after a re-configure prints "Configuring done" and then
    // the build: its compiler, linker and ninja failures are errors too, or
    // a broken build would read as "configured ok".
    if (Contains(line, "CMake Error") || StartsWith(start, "ERROR:") ||
        StartsWith(start, "FAILED:") || common::ContainsIgnoreCase(line, "error:")) {
      errors.emplace_back(common::Trim(line));
    }
    if (Contains(line, "CMake Warning") || StartsWith(start, "WARNING:")) ++warnings;
  }
  if (!errors.empty()) {
    std::string out;
    AppendNumber(out, static_cast<std::int64_t>(errors.size()));
    out += " errors:\n";
    AppendIndented(out, errors);
    return out;
  }
  if (!Contains(trimmed, "Configuring done") &&
      !Contains(trimmed, "Build files have been written")) {
    return CompactLines(trimmed, 10);
  }
  if (warnings == 0) return "CMake configured ok";
  std::string out = "CMake configured ok (";
  AppendNumber(out, warnings);
  out += " warnings)";
  return out;
}

std::string Ninja(std::string_view text) {
  const std::string_view trimmed = common::Trim(text);
  if (trimmed.empty()) return "ninja: ok";

  std::int64_t done = 0;
  std::int64_t total = 0;
  std::vector<std::string> errors;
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
    // ninja's own "FAILED: target" and "build stopped" lines mark a failed
    // build even when the failing command printed no "error:" line.
    if (Contains(lower, "error:") || Contains(lower, "fatal error") ||
        Contains(lower, "ninja: error") || StartsWith(stripped, "FAILED: ") ||
        Contains(lower, "ninja: build stopped")) {
      errors.emplace_back(stripped);
      continue;
    }
    if (Contains(lower, "warning:")) {
      // The same warning from a header seen by several files is one warning.
      std::string warning = kLocationPrefix->Replace(stripped, "");
      if (seen.insert(warning).second) warnings.push_back(std::move(warning));
    }
  }

  std::string out;
  if (!errors.empty()) {
    out = "ninja: FAILED (";
    AppendNumber(out, static_cast<std::int64_t>(errors.size()));
    out += " errors, ";
    AppendNumber(out, static_cast<std::int64_t>(warnings.size()));
    out += " unique warnings, ";
    AppendNumber(out, done);
    out += "/";
    AppendNumber(out, total);
    out += " steps)\n";
    AppendIndented(out, errors);
    return out;
  }
  out = "ninja: ok (";
  AppendNumber(out, done);
  out += "/";
  AppendNumber(out, total);
  out += " steps)";
  if (!warnings.empty()) {
    out += "\n";
    AppendNumber(out, static_cast<std::int64_t>(warnings.size()));
    out += " unique warnings:\n";
    AppendIndented(out, warnings);
  }
  return out;
}

}  // namespace drov::infrastructure::filters::transforms

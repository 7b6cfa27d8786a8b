#include "infrastructure/filters/container_transforms.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/regex.h"
#include "common/text.h"
#include "infrastructure/filters/transform_helpers.h"

namespace drov::infrastructure::filters::transforms {
namespace {

using common::StartsWith;

constinit common::LazyRegex kTimestampPattern("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\S*\\s*");

constexpr std::size_t kMaxDockerErrors = 20;
constexpr std::size_t kEventsKept = 5;
constexpr std::size_t kSectionLinesShown = 5;

struct Run {
  std::string line;
  std::int64_t count = 0;
};

std::string Render(const Run& run) {
  if (run.count == 1) return run.line;
  std::string out = run.line + " (x";
  AppendNumber(out, run.count);
  out += ")";
  return out;
}

void FlushSection(std::vector<std::string>& out, const std::string& name,
                  const std::vector<std::string_view>& lines) {
  if (name.empty()) return;
  const std::size_t k = lines.size();
  std::string entry;
  if (name == "Events" && k > kEventsKept) {
    entry = "Events (last 5 of ";
    AppendNumber(entry, static_cast<std::int64_t>(k));
    entry += "):\n";
    entry += common::JoinLines(std::vector<std::string_view>(
        lines.end() - static_cast<std::ptrdiff_t>(kEventsKept), lines.end()));
  } else if (k <= kSectionLinesShown) {
    entry = name + "\n" + common::JoinLines(lines);
  } else {
    entry = name + " (";
    AppendNumber(entry, static_cast<std::int64_t>(k));
    entry += " lines)";
  }
  out.push_back(std::move(entry));
}

}  // namespace

std::string DockerBuild(std::string_view text) {
  std::int64_t steps = 0;
  std::string_view last_step;
  std::vector<std::string_view> errors;
  for (const auto raw : Lines(text)) {
    const std::string_view line = common::Trim(raw);
    if (StartsWith(line, "Step ") || (StartsWith(line, "#") && common::Contains(line, "["))) {
      ++steps;
      last_step = line;
    }
    if (common::Contains(line, "ERROR") || common::ContainsIgnoreCase(line, "error:")) {
      errors.push_back(line);
    }
  }
  std::string out;
  if (!errors.empty()) {
    AppendNumber(out, steps);
    out += " steps, ";
    AppendNumber(out, static_cast<std::int64_t>(errors.size()));
    out += " errors:\n";
    if (errors.size() > kMaxDockerErrors) errors.resize(kMaxDockerErrors);
    out += common::JoinLines(errors);
    return out;
  }
  if (steps == 0) return "built";
  AppendNumber(out, steps);
  out += " steps, last: ";
  out += last_step;
  return out;
}

std::string DedupeTimestampedLogs(std::string_view text, int limit, int tail) {
  const auto lines = Lines(text);
  if (lines.size() <= 10) return std::string(text);

  std::vector<Run> runs;
  for (const auto raw : lines) {
    const std::string stripped = kTimestampPattern->Replace(raw, "");
    const std::string_view line = common::Trim(stripped);
    if (line.empty()) continue;
    if (!runs.empty() && runs.back().line == line) {
      ++runs.back().count;
    } else {
      runs.push_back(Run{std::string(line), 1});
    }
  }

  std::vector<std::string> rendered;
  rendered.reserve(runs.size());
  for (const auto& run : runs) rendered.push_back(Render(run));
  if (static_cast<std::int64_t>(rendered.size()) <= limit) return common::JoinLines(rendered);

  const std::size_t keep = std::min(rendered.size(), static_cast<std::size_t>(tail < 0 ? 0 : tail));
  std::string out = "... (";
  AppendNumber(out, static_cast<std::int64_t>(lines.size()));
  out += " lines total)\n";
  out += common::JoinLines(
      std::vector<std::string>(rendered.end() - static_cast<std::ptrdiff_t>(keep), rendered.end()));
  return out;
}

std::string KubectlDescribe(std::string_view text) {
  const auto lines = Lines(text);
  if (lines.size() <= 20) return std::string(text);

  std::string header;
  std::string section;
  std::vector<std::string_view> section_lines;
  std::vector<std::string> out;
  for (const auto line : lines) {
    if (StartsWith(line, "Name:") || StartsWith(line, "Namespace:")) {
      if (!header.empty()) header += "\n";
      header += common::Trim(line);
      continue;
    }
    const bool indented = StartsWith(line, " ") || StartsWith(line, "\t");
    if (!indented && line.ends_with(':') && !common::Contains(line, "  ")) {
      FlushSection(out, section, section_lines);
      std::string_view name = line;
      while (name.ends_with(':')) name.remove_suffix(1);
      section = std::string(name);
      section_lines.clear();
      continue;
    }
    if (!section.empty()) section_lines.push_back(line);
  }
  FlushSection(out, section, section_lines);

  std::vector<std::string> result;
  if (!header.empty()) result.push_back(std::move(header));
  for (auto& entry : out) result.push_back(std::move(entry));
  return common::JoinLines(result);
}

}  // namespace drov::infrastructure::filters::transforms

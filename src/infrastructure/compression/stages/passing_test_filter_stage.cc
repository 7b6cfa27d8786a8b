#include "infrastructure/compression/stages/passing_test_filter_stage.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/regex.h"
#include "common/text.h"

namespace drov::infrastructure::compression::stages {
namespace {

using common::LazyRegex;
using Lines = std::vector<std::string_view>;

constexpr std::string_view kTapVersion = "TAP version ";
constexpr std::string_view kTapSubtest = "# Subtest: ";
constexpr std::string_view kGtestStart = "[==========] Running ";
constexpr std::string_view kGtestRun = "[ RUN      ] ";
constexpr std::string_view kGtestOk = "[       OK ] ";
constexpr std::string_view kGtestRule = "[----------]";
constexpr std::string_view kUnittestPassed = " ... ok";

// unittest's closing count, and a verbose line that only says a test passed
// ("test_total (tests.test_cart.CartTest.test_total) ... ok"). A test that
// printed, or has a docstring, splits its line and stays.
constinit const LazyRegex kUnittestRan(R"(^Ran \d+ tests? in \d+(?:\.\d+)?s\r?$)");
constinit const LazyRegex kUnittestPassedLine(R"(^\w+ \([\w.]+\) \.\.\. ok\r?$)");

// mocha's spec reporter: its closing count, and a passing test's line
// ("    \u2714 adds two numbers (12ms)").
constinit const LazyRegex kMochaPassingCount(R"(^\s*\d+ passing\b)");
constinit const LazyRegex kMochaPassedLine("^\\s+[\u2713\u2714] \\S");

// A stack frame in node's own modules or a V8 built-in, with "at" or
// without (TAP's YAML stacks): "    at Test.run (node:internal/test_runner/
// test:796:25)", "    node:internal/per_context/primordials:482:82",
// "    new Promise (<anonymous>)". The last frame of an error with
// properties of its own ends in " {".
constinit const LazyRegex kRuntimeFrame(
    R"(^[ \t]+(?:at )?(?:async )?(?:[^\s()][^()]*? \((?:node:[^\s()]+:\d+:\d+|<anonymous>)\))"
    R"(|node:[^\s()]+:\d+:\d+)(?: \{)?\r?$)");
// Any frame of such a stack, in the user's files too.
constinit const LazyRegex kStackFrame(
    R"(^[ \t]+(?:at )?(?:async )?(?:[^\s()][^()]*? \([^()]*:\d+:\d+\)|\S+:\d+:\d+)(?: \{)?\r?$)");

/// The line without the carriage return of a CRLF break.
std::string_view Bare(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

size_t IndentOf(std::string_view line) {
  size_t indent = 0;
  while (indent < line.size() && line[indent] == ' ') ++indent;
  return indent;
}

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// TAP
// ---------------------------------------------------------------------------

/// A plan line "1..N", at any indent (node indents a subtest's plan).
bool IsTapPlan(std::string_view line) {
  line = Bare(line);
  line.remove_prefix(IndentOf(line));
  return line.starts_with("1..") && IsDigits(line.substr(3));
}

/// Whether a point's description carries a SKIP or TODO directive ("\#" is
/// an escaped hash in a test's name).
bool HasDirective(std::string_view description) {
  for (size_t at = description.find('#'); at != std::string_view::npos;
       at = description.find('#', at + 1)) {
    if (at > 0 && description[at - 1] == '\\') continue;
    const std::string_view rest = common::TrimStart(description.substr(at + 1));
    if (common::StartsWithIgnoreCase(rest, "skip") || common::StartsWithIgnoreCase(rest, "todo"))
      return true;
  }
  return false;
}

/// A test point "ok N - name" or "not ok N - name".
struct TapPoint {
  size_t indent = 0;
  /// "ok" with no directive: a skipped or todo point is worth keeping.
  bool passing = false;
  std::string_view description;
};

std::optional<TapPoint> ParseTapPoint(std::string_view line) {
  line = Bare(line);
  TapPoint point;
  point.indent = IndentOf(line);
  std::string_view rest = line.substr(point.indent);
  bool ok = true;
  if (rest.starts_with("not ok ")) {
    ok = false;
    rest.remove_prefix(7);
  } else if (rest.starts_with("ok ")) {
    rest.remove_prefix(3);
  } else {
    return std::nullopt;
  }
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0) return std::nullopt;
  rest.remove_prefix(digits);
  if (rest.starts_with(" - ")) {
    rest.remove_prefix(3);
  } else if (rest.starts_with(' ')) {
    rest.remove_prefix(1);
  } else if (!rest.empty()) {
    return std::nullopt;
  }
  point.passing = ok && !HasDirective(rest);
  point.description = rest;
  return point;
}

/// The last line of the YAML block ("---" … "...", indented deeper than the
/// point) after the point at `at`: `at` itself when no block follows, none
/// when a block opens and is not closed before the report's indentation
/// comes back to the point's.
std::optional<size_t> TapBlockEnd(const Lines& lines, size_t at, size_t point_indent) {
  if (at + 1 >= lines.size()) return at;
  const std::string_view open = Bare(lines[at + 1]);
  const size_t indent = IndentOf(open);
  if (indent <= point_indent || open.substr(indent) != "---") return at;
  for (size_t i = at + 2; i < lines.size(); ++i) {
    const std::string_view line = Bare(lines[i]);
    const size_t line_indent = IndentOf(line);
    if (line_indent <= point_indent) return std::nullopt;
    if (line_indent == indent && line.substr(indent) == "...") return i;
  }
  return std::nullopt;
}

bool IsTapReport(const Lines& lines) {
  bool plan = false;
  bool point = false;
  for (std::string_view line : lines) {
    line = Bare(line);
    if (line.starts_with(kTapVersion) && IsDigits(line.substr(kTapVersion.size()))) return true;
    plan = plan || IsTapPlan(line);
    point = point || ParseTapPoint(line).has_value();
    if (plan && point) return true;
  }
  return false;
}

/// Lines from `first` to `last` that report one passing test: its point and
/// YAML block, from its "# Subtest:" line when it has one.
struct TapRange {
  size_t first;
  size_t last;
};

void DropPassingTap(const Lines& lines, std::vector<bool>& keep) {
  const size_t count = lines.size();
  // TAP syntax that may go with a passing range: subtest headers, plans,
  // passing points and their blocks. Anything else in a range keeps it.
  std::vector<bool> syntax(count, false);
  struct OpenSubtest {
    size_t indent;
    std::string_view name;
    size_t at;
  };
  std::vector<OpenSubtest> open;
  std::vector<TapRange> ranges;

  for (size_t i = 0; i < count; ++i) {
    const std::string_view line = Bare(lines[i]);
    const size_t indent = IndentOf(line);
    if (line.substr(indent).starts_with(kTapSubtest)) {
      open.push_back({indent, line.substr(indent + kTapSubtest.size()), i});
      syntax[i] = true;
      continue;
    }
    if (IsTapPlan(line)) {
      syntax[i] = true;
      continue;
    }
    const std::optional<TapPoint> point = ParseTapPoint(line);
    if (!point) continue;
    const std::optional<size_t> block_end = TapBlockEnd(lines, i, indent);
    const size_t last = block_end.value_or(i);
    // A subtest deeper than this point was never closed; one at its indent
    // is closed by it, and belongs to it when it names the same test.
    while (!open.empty() && open.back().indent > indent) open.pop_back();
    size_t first = i;
    bool named_alike = true;
    if (!open.empty() && open.back().indent == indent) {
      first = open.back().at;
      named_alike = open.back().name == point->description;
      open.pop_back();
    }
    if (point->passing && block_end) {
      for (size_t j = i; j <= last; ++j) syntax[j] = true;
      if (named_alike) ranges.push_back({first, last});
    }
    i = last;
  }

  // A range goes when all of it is syntax; one that is not stays whole,
  // the passing ranges inside it too.
  std::vector<size_t> others_before(count + 1, 0);
  for (size_t i = 0; i < count; ++i) others_before[i + 1] = others_before[i] + (syntax[i] ? 0 : 1);
  std::vector<int> dropped(count + 1, 0);
  std::vector<int> kept(count + 1, 0);
  for (const TapRange& range : ranges) {
    std::vector<int>& marks =
        others_before[range.last + 1] == others_before[range.first] ? dropped : kept;
    ++marks[range.first];
    --marks[range.last + 1];
  }
  int in_dropped = 0;
  int in_kept = 0;
  for (size_t i = 0; i < count; ++i) {
    in_dropped += dropped[i];
    in_kept += kept[i];
    if (in_dropped > 0 && in_kept == 0) keep[i] = false;
  }
}

// ---------------------------------------------------------------------------
// googletest
// ---------------------------------------------------------------------------

bool IsGtestReport(const Lines& lines) {
  for (std::string_view line : lines) {
    if (line.starts_with(kGtestStart)) return true;
  }
  return false;
}

/// Whether `line` is the "[       OK ]" line of the test `name`.
bool IsGtestOkOf(std::string_view line, std::string_view name) {
  line = Bare(line);
  if (!line.starts_with(kGtestOk)) return false;
  line.remove_prefix(kGtestOk.size());
  if (!line.starts_with(name)) return false;
  line.remove_prefix(name.size());
  return line.empty() || line.starts_with(" (");  // the time is optional
}

void DropPassingGtest(const Lines& lines, std::vector<bool>& keep) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = Bare(lines[i]);
    if (line.starts_with(kGtestRule)) {
      keep[i] = false;
    } else if (line.starts_with(kGtestRun) && i + 1 < lines.size() &&
               IsGtestOkOf(lines[i + 1], line.substr(kGtestRun.size()))) {
      keep[i] = false;
      keep[++i] = false;
    }
  }
}

// ---------------------------------------------------------------------------
// Python unittest
// ---------------------------------------------------------------------------

bool IsUnittestReport(const Lines& lines) {
  for (std::string_view line : lines) {
    if (line.starts_with("Ran ") && kUnittestRan->IsMatch(line)) return true;
  }
  return false;
}

void DropPassingUnittest(const Lines& lines, std::vector<bool>& keep) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (Bare(lines[i]).ends_with(kUnittestPassed) && kUnittestPassedLine->IsMatch(lines[i]))
      keep[i] = false;
  }
}

// ---------------------------------------------------------------------------
// mocha
// ---------------------------------------------------------------------------

bool IsMochaReport(const Lines& lines) {
  for (std::string_view line : lines) {
    if (kMochaPassingCount->IsMatch(line)) return true;
  }
  return false;
}

void DropPassingMocha(const Lines& lines, std::vector<bool>& keep) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (kMochaPassedLine->IsMatch(lines[i])) keep[i] = false;
  }
}

// ---------------------------------------------------------------------------
// Node.js runtime frames
// ---------------------------------------------------------------------------

bool IsRuntimeFrame(std::string_view line) {
  const bool candidate = line.find("node:") != std::string_view::npos ||
                         line.find("(<anonymous>)") != std::string_view::npos;
  return candidate && kRuntimeFrame->IsMatch(line);
}

void DropRuntimeFrames(const Lines& lines, std::vector<bool>& keep) {
  size_t i = 0;
  while (i < lines.size()) {
    if (!IsRuntimeFrame(lines[i])) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < lines.size() && IsRuntimeFrame(lines[end])) ++end;
    // A frame of the user's next to the run shows where the stack is; a
    // stack of runtime frames alone keeps its first, so it never vanishes.
    // The frame that opens the error's own properties ("… {") stays with
    // them.
    const bool beside_user_frame = (i > 0 && kStackFrame->IsMatch(lines[i - 1])) ||
                                   (end < lines.size() && kStackFrame->IsMatch(lines[end]));
    for (size_t j = beside_user_frame ? i : i + 1; j < end; ++j) {
      if (!Bare(lines[j]).ends_with('{')) keep[j] = false;
    }
    i = end + 1;
  }
}

}  // namespace

const std::string& PassingTestFilterStage::Id() const {
  static const std::string kId = "filter-passing-tests";
  return kId;
}

std::string PassingTestFilterStage::Apply(std::string_view text) const {
  std::optional<std::string> changed = ApplyIfChanged(text);
  return changed ? std::move(*changed) : std::string(text);
}

std::optional<std::string> PassingTestFilterStage::ApplyIfChanged(std::string_view text) const {
  // Most outputs are no test report and hold no runtime frame: plain
  // searches settle them before the text is split into lines.
  constexpr auto kNone = std::string_view::npos;
  const bool frames = text.find("node:") != kNone;
  const bool tap =
      text.find(kTapVersion) != kNone || (text.find("1..") != kNone && text.find("ok ") != kNone);
  const bool gtest = text.find(kGtestStart) != kNone;
  const bool unittest = text.find("Ran ") != kNone;
  const bool mocha = text.find(" passing") != kNone;
  if (!frames && !tap && !gtest && !unittest && !mocha) return std::nullopt;

  const Lines lines = common::SplitLines(text);
  std::vector<bool> keep(lines.size(), true);
  if (tap && IsTapReport(lines)) DropPassingTap(lines, keep);
  if (gtest && IsGtestReport(lines)) DropPassingGtest(lines, keep);
  if (unittest && IsUnittestReport(lines)) DropPassingUnittest(lines, keep);
  if (mocha && IsMochaReport(lines)) DropPassingMocha(lines, keep);
  if (frames) DropRuntimeFrames(lines, keep);
  if (std::find(keep.begin(), keep.end(), false) == keep.end()) return std::nullopt;

  std::string out;
  out.reserve(text.size());
  bool first = true;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!keep[i]) continue;
    if (!first) out += '\n';
    out.append(lines[i]);
    first = false;
  }
  return out;
}

}  // namespace drov::infrastructure::compression::stages

#include "infrastructure/filters/findings.h"

#include <algorithm>
#include <map>
#include <optional>

#include "common/number_format.h"
#include "common/regex.h"
#include "common/text.h"

namespace drov::infrastructure::filters {
namespace {

using common::LazyRegex;

// Failures that run from their title to the next one: everything between
// (message, expected and actual values, location, the test's own output)
// belongs to them.
constinit const LazyRegex kMochaFailing(R"(^\s*\d+ failing\b)");
constinit const LazyRegex kMochaFailure(R"(^\s+\d+\) \S)");
constinit const LazyRegex kVitestFailure(R"(^\s*FAIL\s+\S.* > )");
// Failure reports whose lines ClassifyLines marks as the report's.
constinit const LazyRegex kReportStart(
    R"(^\s*--- FAIL: |^---- \S+ stdout ----|: Failure\r?$|^\s*not ok \d+)"
    R"(|^(?:FAIL|ERROR): \S|^In \S.* line \d+:|^_{3,} .* _{3,}\r?$|^\s+\u25cf (?!Console\b))");
// The line after a Vitest failure; it belongs to none.
constinit const LazyRegex kReportEnd(R"(^\s*\u23af)");

// The lines under a diagnostic: its source excerpt with its gutter, rustc's
// "  --> file:12:5" and "  = note:".
constinit const LazyRegex kExcerptLine(R"(^\s*(?:\d+\s*)?\||^\s*--> |^\s+= )");
constinit const LazyRegex kBracketedKind(R"(\[(-W[\w=+-]+|E\d{4}|\w+)\]\s*$|^(?:error|warning)\[(\w+)\])");
constinit const LazyRegex kSeverityWord(R"(\b(?:(fatal error|error|Error)|(warning|Warning))\b)");
// ESLint's rule name ends its stylish line; the compact format and jshint
// put it in parentheses.
constinit const LazyRegex kStylishRule(R"(\s{2,}(\S+)\r?$)");
constinit const LazyRegex kParenthesisedRule(R"(\(([\w@/-]+)\)\r?$)");

/// kTitled runs to the next start or separator whatever its lines; kReport
/// and kDiagnostic run on over lines that are not ordinary.
enum class Shape { kTitled, kReport, kDiagnostic, kOneLine };

FindingSeverity SeverityOf(std::string_view line) {
  const auto match = kSeverityWord->MatchFirst(line);
  if (!match) return FindingSeverity::kOther;
  return match->Group(1).success ? FindingSeverity::kError : FindingSeverity::kWarning;
}

/// A kind's text: its numbers and quoted names taken out, so that
/// "'item3' is assigned a value but never used" is the kind of 'item4'.
std::string Normalized(std::string_view text) {
  text = common::Trim(text);
  std::string out;
  for (size_t i = 0; i < text.size() && out.size() < 80; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      while (i + 1 < text.size() && ((text[i + 1] >= '0' && text[i + 1] <= '9') || text[i + 1] == '.')) {
        ++i;
      }
      out += '#';
    } else if (c == '\'' || c == '"' || c == '`') {
      const size_t close = text.find(c, i + 1);
      if (close == std::string_view::npos) {
        out += c;
        continue;
      }
      out += c;
      out += "\u2026";
      out += c;
      i = close;
    } else {
      out += c;
    }
  }
  return out;
}

std::string KindOfOneLine(std::string_view line) {
  if (const auto m = kParenthesisedRule->MatchFirst(line)) return std::string(m->Group(1).value);
  if (const auto m = kStylishRule->MatchFirst(line); m && !common::Contains(line, ", col ")) {
    return std::string(m->Group(1).value);
  }
  const size_t col = line.find(", col ");
  if (col != std::string_view::npos) {
    const size_t comma = line.find(", ", col + 6);
    if (comma != std::string_view::npos) return Normalized(line.substr(comma + 2));
  }
  return Normalized(line);
}

std::string KindOfDiagnostic(std::string_view line) {
  if (const auto m = kBracketedKind->MatchFirst(line)) {
    return std::string(m->Group(1).success ? m->Group(1).value : m->Group(2).value);
  }
  for (std::string_view word : {"error: ", "warning: "}) {
    const size_t at = line.find(word);
    if (at != std::string_view::npos) return Normalized(line.substr(at));
  }
  return Normalized(line);
}

/// The first message line of a test failure: for mocha, after the blank line
/// that closes its title; for others, the first line after the title.
std::string KindOfFailure(const std::vector<std::string_view>& lines, const Finding& f,
                          bool after_blank) {
  bool blank_seen = !after_blank;
  for (size_t i = f.begin + 1; i < f.end; ++i) {
    if (common::IsNullOrWhiteSpace(lines[i])) {
      blank_seen = true;
      continue;
    }
    if (blank_seen) return Normalized(lines[i]);
  }
  return Normalized(lines[f.begin]);
}

std::optional<Shape> StartOf(std::string_view line, bool in_mocha_failures) {
  if ((in_mocha_failures && kMochaFailure->IsMatch(line)) || kVitestFailure->IsMatch(line)) {
    return Shape::kTitled;
  }
  if (kReportStart->IsMatch(line)) return Shape::kReport;
  if (IsLintFindingLine(line)) return Shape::kOneLine;
  // A diagnostic runs on over its excerpt, notes and `-->` lines.
  if (IsDiagnosticLine(line)) return Shape::kDiagnostic;
  return std::nullopt;
}

size_t Rank(FindingSeverity severity) { return static_cast<size_t>(severity); }

}  // namespace

FindingMap MapFindings(const std::vector<std::string_view>& lines,
                       const std::vector<LineRole>& roles) {
  FindingMap map;
  map.summary.assign(lines.size(), false);
  std::optional<Finding> current;
  Shape shape = Shape::kOneLine;
  size_t header = Finding::kNoContext;  // a linter's file header
  size_t place = Finding::kNoContext;   // gcc's "In function"
  bool in_mocha_failures = false;
  auto close = [&] {
    if (!current) return;
    if (current->kind.empty()) {
      current->kind = shape == Shape::kDiagnostic ? KindOfDiagnostic(lines[current->begin])
                      : shape == Shape::kOneLine  ? KindOfOneLine(lines[current->begin])
                                                  : KindOfFailure(lines, *current,
                                                                  shape == Shape::kTitled);
    }
    map.findings.push_back(std::move(*current));
    current.reset();
  };

  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (IsSummaryLine(line)) {
      close();
      map.summary[i] = true;
      in_mocha_failures = in_mocha_failures || kMochaFailing->IsMatch(line);
      continue;
    }
    if (current && shape == Shape::kTitled && kReportEnd->IsMatch(line)) {
      close();
      continue;
    }
    if (roles[i] == LineRole::kSignal && IsFunctionContextLine(line)) {
      close();
      place = i;
      continue;
    }
    if (const std::optional<Shape> start = StartOf(line, in_mocha_failures)) {
      // A note continues the diagnostic before it.
      if (!(current && shape == Shape::kDiagnostic && *start == Shape::kDiagnostic &&
            common::Contains(line, ": note:"))) {
        close();
        shape = *start;
        current = Finding{i, i + 1, Finding::kNoContext, SeverityOf(line), {}};
        if (shape == Shape::kTitled || shape == Shape::kReport) {
          current->severity = FindingSeverity::kError;
        } else if (shape == Shape::kOneLine) {
          if (!common::Contains(line, ", col ")) current->context = header;
        } else {
          current->context = place;
        }
        if (shape == Shape::kOneLine) close();
        continue;
      }
    }
    const bool blank = common::IsNullOrWhiteSpace(line);
    if (current) {
      // A diagnostic runs on over its excerpt and `-->` lines, indented or
      // drawn with a gutter; another signal line is a finding of its own.
      const bool under = line.starts_with(' ') || line.starts_with('\t') ||
                         line.starts_with('|') || shape != Shape::kDiagnostic;
      const bool excerpt = shape == Shape::kDiagnostic && kExcerptLine->IsMatch(line);
      if (shape == Shape::kTitled || (shape == Shape::kReport && blank) || excerpt ||
          (!blank && roles[i] != LineRole::kOrdinary && under)) {
        current->end = i + 1;
        continue;
      }
      close();
    }
    if (!blank && !line.starts_with(' ') && i + 1 < lines.size() &&
        IsLintFindingLine(lines[i + 1]) && !common::Contains(lines[i + 1], ", col ")) {
      header = i;  // the file the findings below it are in
      continue;
    }
    if (roles[i] == LineRole::kSignal && !blank) {
      // A signal line of no known shape is a finding of its own.
      current = Finding{i, i + 1, Finding::kNoContext, SeverityOf(line), Normalized(line)};
      shape = Shape::kOneLine;
      close();
    } else if (!blank && roles[i] == LineRole::kOrdinary) {
      place = Finding::kNoContext;
    }
  }
  close();
  // Trailing blank lines of a report are no part of it.
  for (Finding& f : map.findings) {
    while (f.end > f.begin + 1 && common::IsNullOrWhiteSpace(lines[f.end - 1])) --f.end;
  }
  return map;
}

FindingChoice ChooseFindings(const std::vector<std::string_view>& lines,
                             const std::vector<LineRole>& roles, const FindingMap& map,
                             size_t budget_bytes, size_t per_finding_bytes) {
  FindingChoice choice;
  choice.keep.assign(lines.size(), false);
  const std::vector<Finding>& findings = map.findings;

  // Errors first, then warnings, then the rest; in each, the first of every
  // kind before any repeat, then in order.
  std::vector<size_t> repeat(findings.size(), 0);
  std::map<std::string_view, size_t> seen;
  for (size_t f = 0; f < findings.size(); ++f) repeat[f] = seen[findings[f].kind]++;
  std::vector<size_t> order(findings.size());
  for (size_t f = 0; f < order.size(); ++f) order[f] = f;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const size_t ra = Rank(findings[a].severity);
    const size_t rb = Rank(findings[b].severity);
    if (ra != rb) return ra < rb;
    return std::min<size_t>(repeat[a], 1) < std::min<size_t>(repeat[b], 1);
  });

  size_t used = 0;
  std::map<std::string_view, size_t> dropped;
  std::vector<std::string_view> dropped_order;
  size_t dropped_total = 0;
  for (size_t f : order) {
    const Finding& finding = findings[f];
    size_t cost = per_finding_bytes;
    for (size_t i = finding.begin; i < finding.end; ++i) {
      if (roles[i] != LineRole::kExpendable) cost += lines[i].size() + 1;
    }
    const bool new_context =
        finding.context != Finding::kNoContext && !choice.keep[finding.context];
    if (new_context) cost += lines[finding.context].size() + 1;
    if (used + cost > budget_bytes) {
      if (dropped[finding.kind]++ == 0) dropped_order.push_back(finding.kind);
      ++dropped_total;
      continue;
    }
    used += cost;
    if (new_context) choice.keep[finding.context] = true;
    for (size_t i = finding.begin; i < finding.end; ++i) {
      if (roles[i] != LineRole::kExpendable) choice.keep[i] = true;
    }
  }
  if (dropped_total == 0) return choice;

  std::stable_sort(dropped_order.begin(), dropped_order.end(),
                   [&](std::string_view a, std::string_view b) { return dropped[a] > dropped[b]; });
  constexpr size_t kKindsNamed = 4;
  choice.note = common::FormatUIntGrouped(dropped_total) + " finding" +
                (dropped_total == 1 ? "" : "s") + " omitted: ";
  for (size_t k = 0; k < dropped_order.size() && k < kKindsNamed; ++k) {
    if (k > 0) choice.note += ", ";
    choice.note += common::FormatUIntGrouped(dropped[dropped_order[k]]) + " \u00d7 " +
                   std::string(dropped_order[k]);
  }
  if (dropped_order.size() > kKindsNamed) {
    const size_t more = dropped_order.size() - kKindsNamed;
    choice.note += ", and " + common::FormatUInt(more) + " more kind" + (more == 1 ? "" : "s");
  }
  return choice;
}

}  // namespace drov::infrastructure::filters

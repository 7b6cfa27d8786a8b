#ifndef DROV_INFRASTRUCTURE_FILTERS_FINDINGS_H_
#define DROV_INFRASTRUCTURE_FILTERS_FINDINGS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/filters/signal_lines.h"

namespace drov::infrastructure::filters {

/// How a cut that must drop findings ranks one: warnings go before errors.
enum class FindingSeverity : std::uint8_t { kError, kWarning, kOther };

/// One thing an agent acts on, as a range of a tool's output lines: a failing
/// test (its title with the suite path, its message, its location), a lint
/// finding, a compiler diagnostic with its source excerpt.
struct Finding {
  static constexpr size_t kNoContext = static_cast<size_t>(-1);

  size_t begin = 0;
  size_t end = 0;  // one past the last line
  /// The line before it that says where it is, and that must stand above it
  /// whenever it is kept: a linter's file header, gcc's "In function". None:
  /// kNoContext.
  size_t context = kNoContext;
  FindingSeverity severity = FindingSeverity::kOther;
  /// What it reports (a lint rule, a warning flag, a message with its
  /// numbers and quoted names taken out): findings of one kind repeat each
  /// other.
  std::string kind;
};

/// The findings and summary lines of a tool's output. Every signal line
/// (ClassifyLines) belongs to a finding, is a context line of findings, or
/// is a summary line (IsSummaryLine).
struct FindingMap {
  std::vector<Finding> findings;
  std::vector<bool> summary;  // per line
};

/// Groups the lines into findings: a test runner's failure from its title to
/// the next (mocha's numbered failures, Vitest's "FAIL file > test" to its
/// separator, and the failure reports ClassifyLines knows), a diagnostic
/// with the excerpt and notes under it, one line of a linter. `roles` are
/// ClassifyLines(lines).
FindingMap MapFindings(const std::vector<std::string_view>& lines,
                       const std::vector<LineRole>& roles);

/// Which lines stay when findings must fit in `budget_bytes` (their lines,
/// frames outside the user's code left out, and their context lines): whole
/// findings, errors kept before warnings before others, and within each the
/// first finding of every kind before the repeats of any kind, in their
/// order. `note` counts what was dropped by kind ("52 findings omitted: 40 ×
/// semi, 12 × no-unused-vars"), empty when nothing was.
struct FindingChoice {
  std::vector<bool> keep;  // per line: a kept finding's or context line
  std::string note;
};
/// `per_finding_bytes` is charged for each kept finding on top of its
/// lines: the room of the marker that may stand after it.
FindingChoice ChooseFindings(const std::vector<std::string_view>& lines,
                             const std::vector<LineRole>& roles, const FindingMap& map,
                             size_t budget_bytes, size_t per_finding_bytes = 0);

}  // namespace drov::infrastructure::filters

#endif  // DROV_INFRASTRUCTURE_FILTERS_FINDINGS_H_

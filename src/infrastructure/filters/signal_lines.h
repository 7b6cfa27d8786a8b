#ifndef DROV_INFRASTRUCTURE_FILTERS_SIGNAL_LINES_H_
#define DROV_INFRASTRUCTURE_FILTERS_SIGNAL_LINES_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace drov::infrastructure::filters {

/// What a line is worth to an agent that must act on a cut output without
/// running the command again.
enum class LineRole : std::uint8_t {
  kOrdinary,
  /// Never cut: a diagnostic with its location and source excerpt, a failing
  /// test with its message, a failure summary, the time-out line.
  kSignal,
  /// Cut first: a line that only reports a passing test.
  kExpendable,
};

/// The role of each line of a tool's output, in order. Knows the shapes of
/// compiler diagnostics (gcc/clang, tsc, mypy, rustc, linkers), make's
/// failure lines, the failure reports of pytest, Jest and ctest, and the
/// file lines of a diffstat. Some
/// roles carry over lines: the source excerpt under a diagnostic, the
/// sections of a pytest failure report, the message under a Jest "●"
/// header. Lines keep their carriage returns; the patterns ignore one at the
/// end. Stateless; safe for concurrent calls.
std::vector<LineRole> ClassifyLines(const std::vector<std::string_view>& lines);

/// A line that sums a run up and is never cut: a test runner's counts and
/// failure headers ("35 failing", "Tests  3 failed | 60 passed", "Failed
/// Tests 3", Vitest's per-file line and its skipped tests), a linter's total
/// ("✖ 184 problems", jshint's "128 errors"), a build's verdict ("--
/// Configuring incomplete, errors occurred!", "Target 'x' not remade because
/// of errors.", "2 errors generated."), the time-out line. Signal too.
bool IsSummaryLine(std::string_view line);

/// A compiler's or linker's diagnostic with its location ("file:12:5:
/// error:", "file(12,5): warning", rustc's "error[E0425]:", a note, an
/// undefined reference).
bool IsDiagnosticLine(std::string_view line);

/// A one-line finding of a linter: ESLint's "  3:7  error  msg  rule" (under
/// its file's header line) and the "path: line N, col M, msg" of ESLint's
/// compact format and jshint.
bool IsLintFindingLine(std::string_view line);

/// gcc's and clang's "file: In function 'f':" (or "At global scope:"), the
/// place of the diagnostics that follow it.
bool IsFunctionContextLine(std::string_view line);

}  // namespace drov::infrastructure::filters

#endif  // DROV_INFRASTRUCTURE_FILTERS_SIGNAL_LINES_H_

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

}  // namespace drov::infrastructure::filters

#endif  // DROV_INFRASTRUCTURE_FILTERS_SIGNAL_LINES_H_

#ifndef DROV_INFRASTRUCTURE_COMPRESSION_STAGES_PASSING_TEST_FILTER_STAGE_H_
#define DROV_INFRASTRUCTURE_COMPRESSION_STAGES_PASSING_TEST_FILTER_STAGE_H_

#include <optional>
#include <string>
#include <string_view>

#include "application/ports/compression_stage.h"

namespace drov::infrastructure::compression::stages {

/// Drops what a test report says about passing tests, and stack frames inside
/// the Node.js runtime, from output no tool-specific reducer handled. The
/// generic path reads neither the command nor its options, so a report is
/// known by its own shape, and only then are its lines dropped:
///
/// - TAP (a "TAP version N" line, or a plan line "1..N" with a test point):
///   a passing point "ok N - name" (no SKIP or TODO directive) with its YAML
///   block, and, when it closes a "# Subtest: name" at its indent, everything
///   from that line on. A range that holds anything else (a failing or
///   skipped point, a comment, a test's own output) stays whole, nested
///   passing subtests included.
/// - googletest (a "[==========] Running N tests" line): a "[ RUN      ]"
///   line followed at once by the "[       OK ]" line of the same test, both
///   go, and so do the "[----------]" suite and environment lines.
/// - Python unittest verbose (a "Ran N tests in Xs" line): lines
///   "name (dotted.id) ... ok".
/// - mocha's spec reporter (an "N passing" line): the check-marked lines of
///   passing tests; the suites' titles, the numbered failures and the counts
///   stay.
/// - In any output: frames whose location is a Node.js built-in module
///   ("(node:internal/…:1:2)", "at node:…") or a V8 built-in
///   ("Array.map (<anonymous>)"). A stack made of such frames alone keeps
///   its first one.
///
/// Failures with their messages, values and locations, skipped tests, plans
/// and summaries stay. Lines are split at "\n" (a carriage return before it
/// stays in its line) and the kept ones joined with "\n". Stateless; safe
/// for concurrent calls.
class PassingTestFilterStage final : public application::ports::ICompressionStage {
 public:
  /// "filter-passing-tests".
  const std::string& Id() const override;
  std::string Apply(std::string_view text) const override;
  std::optional<std::string> ApplyIfChanged(std::string_view text) const override;
};

}  // namespace drov::infrastructure::compression::stages

#endif  // DROV_INFRASTRUCTURE_COMPRESSION_STAGES_PASSING_TEST_FILTER_STAGE_H_

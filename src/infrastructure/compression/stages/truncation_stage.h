#ifndef DROV_INFRASTRUCTURE_COMPRESSION_STAGES_TRUNCATION_STAGE_H_
#define DROV_INFRASTRUCTURE_COMPRESSION_STAGES_TRUNCATION_STAGE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "application/ports/compression_stage.h"
#include "domain/runner/compression_options.h"
#include "infrastructure/compression/important_line_classifier.h"

namespace drov::infrastructure::compression::stages {

/// What one truncation call produced.
struct TruncationOutcome {
  std::string text;
  /// The text was over the limits and was cut.
  bool was_truncated = false;
};

/// Cuts a long text to its first and last lines, within a fixed budget
/// whatever the text. A text of at most `max_total_lines` lines (split at
/// "\n"; a final line feed ends in an empty line, which counts) and at most
/// kMaxWholeBytes passes unchanged. Any other becomes:
///
/// - its first `max_head_lines` lines (at most kMaxSectionBytes of them);
/// - for a tool's report of at most kMaxMappedBytes, its summary lines and
///   whole findings of the cut part (filters::MapFindings over the lines
///   that are diagnostics by their start: a failing test from its title to
///   the next, a diagnostic with the diagnostics under it, a lint finding
///   under its file) within kMaxSectionBytes, errors before
///   warnings, the first of each kind before repeats (filters::
///   ChooseFindings); for a larger report, the lines of the cut part that are
///   diagnostics by their start (ImportantLineClassifier::DiagnosticKindOf),
///   at most kMaxKeptDiagnostics, errors before warnings before bare
///   locations, in their order;
/// - for a file's content, the lines of the cut part that read as an error
///   or a warning by that same test and within the same limits, each with
///   its line number ("300: ERROR db timeout");
/// - a marker at every place lines went: "[N lines omitted]" in a report
///   (the first adds ", K safety-relevant lines preserved", K counting all
///   the lines kept from the cut part), "[lines 81–299 omitted]" in a file;
/// - when some were left out, one line that counts them: "… 52 findings
///   omitted: 40 × semi, 12 × no-undef", or "… 4,213 more warnings like
///   these" (errors, warnings or diagnostics);
/// - its last `max_tail_lines` lines (at most kMaxSectionBytes of them).
///
/// A line longer than the room it is given keeps its start, ends in "…" and
/// the (first) marker adds ", M long lines shortened". N counts every line not
/// shown. The lines are joined with "\n". Keeps no per-call state; safe for
/// concurrent calls. The classifier must outlive the stage.
class TruncationStage final : public application::ports::ICompressionStage {
 public:
  /// The most bytes a text may have and still pass whole.
  static constexpr size_t kMaxWholeBytes = 256 * 1024;
  /// The most bytes of the head, of the tail and of the kept diagnostics.
  static constexpr size_t kMaxSectionBytes = 32 * 1024;
  /// The most diagnostics kept from the cut part.
  static constexpr size_t kMaxKeptDiagnostics = 40;
  /// The most bytes of one kept diagnostic.
  static constexpr size_t kMaxDiagnosticBytes = 2 * 1024;
  /// The largest report whose findings are mapped; a larger one keeps
  /// diagnostic lines by their start, which costs no pattern per line.
  static constexpr size_t kMaxMappedBytes = 1024 * 1024;

  /// Reads the three line limits of the options. Throws std::invalid_argument
  /// when one is negative or head and tail together exceed the total.
  TruncationStage(const domain::runner::CompressionOptions& options,
                  const ImportantLineClassifier& classifier);

  /// "truncate".
  const std::string& Id() const override;
  /// The text of Truncate.
  std::string Apply(std::string_view text) const override;
  /// A tool's report: diagnostics of the cut part are kept.
  TruncationOutcome Truncate(std::string_view text) const;
  /// A file's content: the head, its error and warning lines with their
  /// numbers between markers, and the tail.
  TruncationOutcome TruncateContent(std::string_view text) const;

 private:
  TruncationOutcome Cut(std::string_view text, bool keep_diagnostics) const;

  const size_t max_head_lines_;
  const size_t max_tail_lines_;
  const size_t max_total_lines_;
  const ImportantLineClassifier& classifier_;
};

}  // namespace drov::infrastructure::compression::stages

#endif  // DROV_INFRASTRUCTURE_COMPRESSION_STAGES_TRUNCATION_STAGE_H_

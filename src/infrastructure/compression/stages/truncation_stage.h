#ifndef DROV_INFRASTRUCTURE_COMPRESSION_STAGES_TRUNCATION_STAGE_H_
#define DROV_INFRASTRUCTURE_COMPRESSION_STAGES_TRUNCATION_STAGE_H_

#include <string>
#include <string_view>

#include "application/ports/compression_stage.h"
#include "domain/runner/compression_options.h"
#include "infrastructure/compression/important_line_classifier.h"

namespace drov::infrastructure::compression::stages {

/// What one truncation call produced.
struct TruncationOutcome {
  std::string text;
  /// The text had more lines than the total limit and was cut.
  bool was_truncated = false;
};

/// Cuts a long text to its first and last lines. A text of more than
/// `max_total_lines` lines (split at "\n"; a final line feed ends in an empty
/// line, which counts) becomes its first `max_head_lines` lines, the marker
/// "[N lines omitted, K safety-relevant lines preserved]", the K lines of the
/// cut part that the classifier calls important or that the filters'
/// kept-signal rules protect line by line (any "name.ext:N" location,
/// failure markers, a failing test's title, summaries; all of them, in
/// order), and its last `max_tail_lines` lines, joined with "\n". Shorter
/// texts pass unchanged. Keeps no per-call state; safe for concurrent calls.
/// The classifier must outlive the stage.
class TruncationStage final : public application::ports::ICompressionStage {
 public:
  /// Reads the three line limits of the options. Throws std::invalid_argument
  /// when one is negative or head and tail together exceed the total.
  TruncationStage(const domain::runner::CompressionOptions& options,
                  const ImportantLineClassifier& classifier);

  /// "truncate".
  const std::string& Id() const override;
  /// The text of Truncate.
  std::string Apply(std::string_view text) const override;
  TruncationOutcome Truncate(std::string_view text) const;

 private:
  const size_t max_head_lines_;
  const size_t max_tail_lines_;
  const size_t max_total_lines_;
  const ImportantLineClassifier& classifier_;
};

}  // namespace drov::infrastructure::compression::stages

#endif  // DROV_INFRASTRUCTURE_COMPRESSION_STAGES_TRUNCATION_STAGE_H_

#ifndef DROV_INFRASTRUCTURE_COMPRESSION_STAGES_PROGRESS_FILTER_STAGE_H_
#define DROV_INFRASTRUCTURE_COMPRESSION_STAGES_PROGRESS_FILTER_STAGE_H_

#include <optional>
#include <string>
#include <string_view>

#include "application/ports/compression_stage.h"

namespace drov::infrastructure::compression::stages {

/// Drops progress-bar and spinner lines. A line is dropped when it is a bar
/// (optional horizontal white space, then characters out of
/// `[ = - > ] % # | .` and spaces, then optional digits, an optional percent
/// sign and optional white space) or when it holds spinner frames (Braille
/// patterns) and white space only, but not white space alone. A line drawn
/// with rule characters alone (`- = . _ ~ * + | :`), a YAML or TAP "---",
/// a Markdown table's separator row, a column ruler, is data and stays;
/// "100%" at the start of a line is no bar either.
///
/// Carriage returns: the one ending a CRLF line is not looked at, so CRLF and
/// LF text lose the same lines. A line that still holds carriage returns was
/// redrawn in place by its tool; it is dropped when every state drawn in it
/// (the pieces between the carriage returns) is a bar or spinner frame or
/// blank, and at least one is not blank.
///
/// Lines are split at "\n" and the kept ones joined with "\n". Stateless;
/// safe for concurrent calls.
class ProgressFilterStage final : public application::ports::ICompressionStage {
 public:
  /// "filter-progress".
  const std::string& Id() const override;
  std::string Apply(std::string_view text) const override;
  std::optional<std::string> ApplyIfChanged(std::string_view text) const override;
};

}  // namespace drov::infrastructure::compression::stages

#endif  // DROV_INFRASTRUCTURE_COMPRESSION_STAGES_PROGRESS_FILTER_STAGE_H_

#ifndef DROV_INFRASTRUCTURE_COMPRESSION_STAGES_DEDUPLICATE_STAGE_H_
#define DROV_INFRASTRUCTURE_COMPRESSION_STAGES_DEDUPLICATE_STAGE_H_

#include <optional>
#include <string>
#include <string_view>

#include "application/ports/compression_stage.h"

namespace drov::infrastructure::compression::stages {

/// Folds every run of three or more identical neighbouring lines into the line
/// once and the marker line "[... × N in all]", N being the number of
/// lines of the run, the kept one included (a count of the copies removed
/// reads as the total). Runs of two stay as they are; lines are compared byte for
/// byte (a line with a carriage return differs from one without). Lines are
/// split at "\n" and joined with "\n". Stateless; safe for concurrent calls.
class DeduplicateStage final : public application::ports::ICompressionStage {
 public:
  /// "deduplicate".
  const std::string& Id() const override;
  std::string Apply(std::string_view text) const override;
  std::optional<std::string> ApplyIfChanged(std::string_view text) const override;
};

}  // namespace drov::infrastructure::compression::stages

#endif  // DROV_INFRASTRUCTURE_COMPRESSION_STAGES_DEDUPLICATE_STAGE_H_

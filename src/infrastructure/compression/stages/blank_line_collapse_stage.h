#ifndef DROV_INFRASTRUCTURE_COMPRESSION_STAGES_BLANK_LINE_COLLAPSE_STAGE_H_
#define DROV_INFRASTRUCTURE_COMPRESSION_STAGES_BLANK_LINE_COLLAPSE_STAGE_H_

#include <optional>
#include <string>
#include <string_view>

#include "application/ports/compression_stage.h"

namespace drov::infrastructure::compression::stages {

/// Shrinks every run of three or more line breaks (LF or CRLF) to two plain
/// line feeds, so that at most one empty line separates two others. A line of
/// spaces or tabs is not empty here and breaks a run. Stateless; safe for
/// concurrent calls.
class BlankLineCollapseStage final : public application::ports::ICompressionStage {
 public:
  /// "collapse-blank-lines".
  const std::string& Id() const override;
  std::string Apply(std::string_view text) const override;
  std::optional<std::string> ApplyIfChanged(std::string_view text) const override;
};

}  // namespace drov::infrastructure::compression::stages

#endif  // DROV_INFRASTRUCTURE_COMPRESSION_STAGES_BLANK_LINE_COLLAPSE_STAGE_H_

#ifndef DROV_INFRASTRUCTURE_COMPRESSION_STAGES_ANSI_STRIP_STAGE_H_
#define DROV_INFRASTRUCTURE_COMPRESSION_STAGES_ANSI_STRIP_STAGE_H_

#include <optional>
#include <string>
#include <string_view>

#include "application/ports/compression_stage.h"

namespace drov::infrastructure::compression::stages {

/// Removes terminal escape sequences: control sequences for colour, cursor
/// movement and erasing (ESC [ digits/semicolons, then one of
/// m G K H F J A B C D E F f n s u h l), operating-system commands up to their
/// BEL (ESC ] ... BEL, such as window titles) and character-set selection
/// (ESC ( or ESC ), then one word character). Anything else, such as private
/// modes (ESC [?25l) or a title ended by ESC \ instead of BEL, stays.
/// Stateless; safe for concurrent calls.
class AnsiStripStage final : public application::ports::ICompressionStage {
 public:
  /// The sequences removed, as a .NET-dialect pattern. Apply removes exactly
  /// the matches of this pattern, left to right and without overlap.
  static constexpr std::string_view kAnsiPattern =
      "\\x1B\\[[0-9;]*[mGKHFJABCDEFfnsuhl]|\\x1B\\][^\\x07]*\\x07|\\x1B[()][\\w]";

  /// "strip-ansi".
  const std::string& Id() const override;
  std::string Apply(std::string_view text) const override;
  std::optional<std::string> ApplyIfChanged(std::string_view text) const override;
};

}  // namespace drov::infrastructure::compression::stages

#endif  // DROV_INFRASTRUCTURE_COMPRESSION_STAGES_ANSI_STRIP_STAGE_H_

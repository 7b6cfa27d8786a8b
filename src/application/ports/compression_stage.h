#ifndef DROV_APPLICATION_PORTS_COMPRESSION_STAGE_H_
#define DROV_APPLICATION_PORTS_COMPRESSION_STAGE_H_

#include <optional>
#include <string>
#include <string_view>

namespace drov::application::ports {

/// One text-to-text step of the generic output reduction (escape sequences,
/// blank lines, progress lines, repeats, truncation). The generic reducer runs
/// its stages in registration order and keeps a stage's result only when it is
/// not longer than the stage's input. Implementations keep no per-call state
/// and serve concurrent callers.
class ICompressionStage {
 public:
  virtual ~ICompressionStage() = default;

  /// Names the stage in a result's list of applied stages.
  virtual const std::string& Id() const = 0;
  /// One transformation of the whole text (UTF-8; invalid bytes pass through).
  virtual std::string Apply(std::string_view text) const = 0;
  /// Apply's text, or nothing when that would be the text unchanged. A stage
  /// that can tell cheaply that it has nothing to change overrides this, so
  /// that a large output it leaves alone is not copied.
  virtual std::optional<std::string> ApplyIfChanged(std::string_view text) const {
    std::string result = Apply(text);
    if (result == text) return std::nullopt;
    return result;
  }
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_COMPRESSION_STAGE_H_

#ifndef DROV_APPLICATION_PORTS_I_FILTER_ENGINE_H_
#define DROV_APPLICATION_PORTS_I_FILTER_ENGINE_H_

#include <optional>
#include <string_view>

#include "domain/filters/compiled_filter_definition.h"
#include "domain/filters/filter_result.h"

namespace drov::application::ports {

/// Runs one compiled declarative filter over a text. Implementations keep no
/// per-call state, so one instance serves concurrent callers.
class IFilterEngine {
 public:
  virtual ~IFilterEngine() = default;

  /// Passes `text` through the filter's stages in order. `exit_code` is the
  /// exit code of the run that printed the text, or none when the text does
  /// not come from a run (a filter test, a savings sample). Stages that
  /// announce success (`MatchOutput`, `OnEmpty`) do not apply when the run
  /// failed, so a failed run never reads as a passing one. Never fails.
  virtual domain::filters::FilterResult Apply(
      const domain::filters::CompiledFilterDefinition& filter, std::string_view text,
      std::optional<int> exit_code) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_I_FILTER_ENGINE_H_

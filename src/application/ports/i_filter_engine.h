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
  ///
  /// A text is cut once: `text_was_cut` says it already lost lines to a
  /// marker (the generic truncation), so the cutting stages (`MaxLines`,
  /// `TruncateLinesAt`) leave it alone; within a filter, a cutting stage
  /// after one that cut is skipped too.
  virtual domain::filters::FilterResult Apply(
      const domain::filters::CompiledFilterDefinition& filter, std::string_view text,
      std::optional<int> exit_code, bool text_was_cut) const = 0;

  /// A text that was not cut before.
  domain::filters::FilterResult Apply(const domain::filters::CompiledFilterDefinition& filter,
                                      std::string_view text,
                                      std::optional<int> exit_code) const {
    return Apply(filter, text, exit_code, /*text_was_cut=*/false);
  }
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_I_FILTER_ENGINE_H_

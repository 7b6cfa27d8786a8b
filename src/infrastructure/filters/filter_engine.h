#ifndef DROV_INFRASTRUCTURE_FILTERS_FILTER_ENGINE_H_
#define DROV_INFRASTRUCTURE_FILTERS_FILTER_ENGINE_H_

#include <optional>
#include <string_view>

#include "application/ports/i_filter_engine.h"

namespace drov::infrastructure::filters {

/// Runs a compiled filter's stages over a text and counts the stages that
/// changed it. Stateless: one instance serves every caller and thread.
///
/// A `MatchOutput` stage that fires ends the filter with its replacement.
/// On a failed run (a known exit code other than 0) the success-text stages,
/// `MatchOutput` and `OnEmpty`, are skipped, and so is a native transform
/// given a blank text (transforms answer blank input with "ok"): output that
/// merely looks like a passing run, or that the other stages emptied, must
/// not be reported as a success when the command failed.
///
/// One marker at most: a text that comes already cut, or that a cutting
/// stage (`MaxLines`, `TruncateLinesAt`) has cut, is not cut again.
class FilterEngine : public application::ports::IFilterEngine {
 public:
  using IFilterEngine::Apply;
  domain::filters::FilterResult Apply(const domain::filters::CompiledFilterDefinition& filter,
                                      std::string_view text, std::optional<int> exit_code,
                                      bool text_was_cut) const override;
};

}  // namespace drov::infrastructure::filters

#endif  // DROV_INFRASTRUCTURE_FILTERS_FILTER_ENGINE_H_

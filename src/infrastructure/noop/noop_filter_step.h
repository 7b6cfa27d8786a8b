#ifndef DROV_INFRASTRUCTURE_NOOP_NOOP_FILTER_STEP_H_
#define DROV_INFRASTRUCTURE_NOOP_NOOP_FILTER_STEP_H_

#include "application/ports/filter_step.h"

namespace drov::infrastructure::noop {

/// Stands in for the declarative-filter step until the filter service is
/// wired: no filter applies, the text goes on unchanged.
class NoopFilterStep final : public application::ports::IFilterStep {
 public:
  std::optional<Filtered> Apply(const domain::runner::CommandInvocation&,
                                const domain::runner::CommandOutput&,
                                std::string_view, bool) const override {
    return std::nullopt;
  }
};

}  // namespace drov::infrastructure::noop

#endif  // DROV_INFRASTRUCTURE_NOOP_NOOP_FILTER_STEP_H_

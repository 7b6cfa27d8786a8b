#ifndef DROV_INFRASTRUCTURE_FILTERS_FILTER_SAVINGS_ESTIMATOR_H_
#define DROV_INFRASTRUCTURE_FILTERS_FILTER_SAVINGS_ESTIMATOR_H_

#include <vector>

#include "application/ports/i_filter_engine.h"
#include "application/ports/token_counter.h"
#include "domain/filters/compiled_filter_definition.h"
#include "domain/filters/filter_savings_estimate.h"

namespace drov::infrastructure::filters {

/// Estimates, without running any tool, how many tokens each built-in
/// filter saves: the filter is applied to a synthetic sample of its tool's
/// output and both texts are counted. Keeps no state; the engine and the
/// counter must outlive it.
class FilterSavingsEstimator {
 public:
  FilterSavingsEstimator(const application::ports::IFilterEngine& engine,
                         const application::ports::ITokenCounter& token_counter)
      : engine_(engine), token_counter_(token_counter) {}

  /// Estimates of the built-in filters among `filters` (others are dropped),
  /// the largest saving first, equal savings by id in ordinal order.
  std::vector<domain::filters::FilterSavingsEstimate> EstimateAll(
      const std::vector<const domain::filters::CompiledFilterDefinition*>& filters) const;

  domain::filters::FilterSavingsEstimate Estimate(
      const domain::filters::CompiledFilterDefinition& filter) const;

 private:
  const application::ports::IFilterEngine& engine_;
  const application::ports::ITokenCounter& token_counter_;
};

}  // namespace drov::infrastructure::filters

#endif  // DROV_INFRASTRUCTURE_FILTERS_FILTER_SAVINGS_ESTIMATOR_H_

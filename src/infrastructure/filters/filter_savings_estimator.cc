/*
 * Measures filters against synthetic samples: `EstimateAll` picks the built-in ones and ranks
 * them, while `Estimate` does the work for one filter, whatever its scope.
 */
#include "infrastructure/filters/filter_savings_estimator.h"

#include <algorithm>

#include "common/text.h"
#include "infrastructure/filters/synthetic_filter_samples.h"

namespace drov::infrastructure::filters {

using domain::filters::CompiledFilterDefinition;
using domain::filters::FilterSavingsEstimate;
using domain::filters::FilterScope;

std::vector<FilterSavingsEstimate> FilterSavingsEstimator::EstimateAll(
    const std::vector<const CompiledFilterDefinition*>& filters) const {
  std::vector<FilterSavingsEstimate> estimates;
  for (const CompiledFilterDefinition* filter : filters) {
    // The pointers are dereferenced unchecked, so the list must hold no null entry.
    if (filter->scope == FilterScope::kBuiltIn) estimates.push_back(Estimate(*filter));
  }
  std::stable_sort(estimates.begin(), estimates.end(),
                   [](const FilterSavingsEstimate& a, const FilterSavingsEstimate& b) {
                     // Savings of 40, 120 and 40 come out as 120, 40, 40, with the two equal ones
                     // ordered by id. This makes the order independent of the input order as long
                     // as ids differ.
                     if (a.SavedTokens() != b.SavedTokens()) return a.SavedTokens() > b.SavedTokens();
                     return common::CompareOrdinal(a.filter_id, b.filter_id) < 0;
                   });
  return estimates;
}

FilterSavingsEstimate FilterSavingsEstimator::Estimate(const CompiledFilterDefinition& filter) const {
  const SyntheticFilterSample sample = SyntheticFilterSamples::For(filter);
  // A sample is no run: there is no exit code to hold success texts back.
  const std::string filtered = engine_.Apply(filter, sample.text, std::nullopt).text;

  FilterSavingsEstimate estimate;
  estimate.filter_id = filter.id;
  // An empty list means the filter names no tool, shown as "(any)"; two entries "a" and "b" become
  // "a,b".
  estimate.applies_to = filter.applies_to.empty() ? "(any)" : common::Join(filter.applies_to, ",");
  estimate.original_tokens = token_counter_.EstimateTokens(sample.text);
  // If a `MatchOutput` stage fires on the sample, only its replacement is counted here.
  estimate.compressed_tokens = token_counter_.EstimateTokens(filtered);
  estimate.original_bytes = static_cast<std::int32_t>(common::Utf16Length(sample.text));
  estimate.compressed_bytes = static_cast<std::int32_t>(common::Utf16Length(filtered));
  estimate.sample_kind = sample.kind;
  return estimate;
}

}  // namespace drov::infrastructure::filters

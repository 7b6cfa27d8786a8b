#ifndef DROV_INFRASTRUCTURE_FILTERS_SYNTHETIC_FILTER_SAMPLES_H_
#define DROV_INFRASTRUCTURE_FILTERS_SYNTHETIC_FILTER_SAMPLES_H_

#include <string>

#include "domain/filters/compiled_filter_definition.h"

namespace drov::infrastructure::filters {

/// A made-up piece of the output a filter is meant for.
struct SyntheticFilterSample {
  std::string text;
  /// Where the sample came from; always "synthetic" here.
  std::string kind = "synthetic";

  friend bool operator==(const SyntheticFilterSample&, const SyntheticFilterSample&) = default;
};

/// The catalogue of samples the savings estimate runs each built-in filter
/// over: for every built-in id a head, a block repeated a number of times and
/// a tail; for any other id 120 lines of generic progress output. Stateless;
/// the samples are built on every call.
class SyntheticFilterSamples {
 public:
  static SyntheticFilterSample For(const domain::filters::CompiledFilterDefinition& filter);
};

}  // namespace drov::infrastructure::filters

#endif  // DROV_INFRASTRUCTURE_FILTERS_SYNTHETIC_FILTER_SAMPLES_H_

#ifndef DROV_DOMAIN_METRICS_PARSE_TIER_H_
#define DROV_DOMAIN_METRICS_PARSE_TIER_H_

#include <cstdint>

namespace drov::domain::metrics {

/// How far a run's output was parsed; stored by name in the parse metrics.
enum class ParseTier : std::int32_t {
  Full = 0,
  Degraded = 1,
  Passthrough = 2,
};

}  // namespace drov::domain::metrics

#endif  // DROV_DOMAIN_METRICS_PARSE_TIER_H_

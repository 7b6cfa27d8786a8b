#ifndef DROV_INFRASTRUCTURE_NOOP_NOOP_PARSE_METRICS_REPOSITORY_H_
#define DROV_INFRASTRUCTURE_NOOP_NOOP_PARSE_METRICS_REPOSITORY_H_

#include <vector>

#include "application/ports/parse_metrics_repository.h"

namespace drov::infrastructure::noop {

/// Stands in for the parse-metrics store until it is wired: records nothing
/// and reads back nothing, as the real store does without its database.
class NoopParseMetricsRepository final : public application::ports::IParseMetricsRepository {
 public:
  void Record(const domain::metrics::ParseMetricsRecord&, std::stop_token) const override {}
  std::vector<domain::metrics::ParseMetricsRecord> Query(int32_t, std::stop_token) const override {
    return {};
  }
};

}  // namespace drov::infrastructure::noop

#endif  // DROV_INFRASTRUCTURE_NOOP_NOOP_PARSE_METRICS_REPOSITORY_H_

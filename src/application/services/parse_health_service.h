#ifndef DROV_APPLICATION_SERVICES_PARSE_HEALTH_SERVICE_H_
#define DROV_APPLICATION_SERVICES_PARSE_HEALTH_SERVICE_H_

#include <stop_token>
#include <vector>

#include "application/ports/parse_metrics_repository.h"
#include "application/services/parse_health_row.h"

namespace drov::application::services {

/// Computes the parse-health report: over the newest 10,000 recorded runs,
/// how the runs of each program spread over the parse tiers.
class ParseHealthService {
 public:
  static constexpr int32_t kSampleSize = 10000;

  explicit ParseHealthService(const ports::IParseMetricsRepository& repository)
      : repository_(repository) {}

  /// Rows sorted by executable (ordinal, so "Git" before "git"), then by tier
  /// (Full, Degraded, Passthrough); empty when nothing was recorded or could
  /// be read.
  std::vector<ParseHealthRow> GetReport(std::stop_token stop) const;

 private:
  const ports::IParseMetricsRepository& repository_;
};

}  // namespace drov::application::services

#endif  // DROV_APPLICATION_SERVICES_PARSE_HEALTH_SERVICE_H_

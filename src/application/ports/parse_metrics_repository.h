#ifndef DROV_APPLICATION_PORTS_PARSE_METRICS_REPOSITORY_H_
#define DROV_APPLICATION_PORTS_PARSE_METRICS_REPOSITORY_H_

#include <cstdint>
#include <stop_token>
#include <vector>

#include "domain/metrics/parse_metrics_record.h"

namespace drov::application::ports {

/// The journal of parse tiers: one row per buffered run, read back by the
/// parse-health report. Side work: storage failures never reach the caller.
/// Safe for concurrent calls.
class IParseMetricsRepository {
 public:
  virtual ~IParseMetricsRepository() = default;

  /// Appends one row (equal records give equal rows). Completes normally
  /// when storage is unavailable; throws only on cancellation or a
  /// programming error.
  virtual void Record(const domain::metrics::ParseMetricsRecord& record,
                      std::stop_token stop) const = 0;

  /// At most `limit` records, newest first; empty when nothing can be read.
  virtual std::vector<domain::metrics::ParseMetricsRecord> Query(int32_t limit,
                                                                 std::stop_token stop) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_PARSE_METRICS_REPOSITORY_H_

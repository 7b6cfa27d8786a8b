#ifndef DROV_DOMAIN_METRICS_PARSE_METRICS_RECORD_H_
#define DROV_DOMAIN_METRICS_PARSE_METRICS_RECORD_H_

#include <chrono>
#include <optional>
#include <string>

#include "domain/metrics/parse_tier.h"

namespace drov::domain::metrics {

/// One buffered run's parse tier, recorded after the run so that
/// `parse-health` can report how runs of each program were parsed.
struct ParseMetricsRecord {
  /// The id of the same run's command metrics record, 36-character
  /// lower-case hyphenated form.
  std::string run_id;
  std::string executable;
  /// The invocation's arguments joined with single spaces.
  std::string arguments;
  ParseTier parse_tier = ParseTier::Full;
  /// The declarative filter that changed the output, if one did.
  std::optional<std::string> filter_id;
  /// UTC; the zero time (year 1) stands for "not set".
  std::chrono::system_clock::time_point recorded_at{};

  friend bool operator==(const ParseMetricsRecord&, const ParseMetricsRecord&) = default;
};

}  // namespace drov::domain::metrics

#endif  // DROV_DOMAIN_METRICS_PARSE_METRICS_RECORD_H_

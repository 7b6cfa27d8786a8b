#ifndef DROV_APPLICATION_SERVICES_PARSE_HEALTH_ROW_H_
#define DROV_APPLICATION_SERVICES_PARSE_HEALTH_ROW_H_

#include <cstdint>
#include <string>

#include "domain/metrics/parse_tier.h"

namespace drov::application::services {

/// One line of the parse-health report: how many sampled runs of one program
/// were parsed at one tier, and their share of that program's runs.
struct ParseHealthRow {
  std::string executable;
  domain::metrics::ParseTier tier = domain::metrics::ParseTier::Full;
  int32_t count = 0;
  /// Percentage of the program's runs, rounded to one decimal (halves to
  /// even).
  double pct = 0;

  friend bool operator==(const ParseHealthRow&, const ParseHealthRow&) = default;
};

}  // namespace drov::application::services

#endif  // DROV_APPLICATION_SERVICES_PARSE_HEALTH_ROW_H_

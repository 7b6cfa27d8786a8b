#include "application/services/parse_health_service.h"

#include <map>
#include <string>

#include "common/number_format.h"
#include "common/text.h"

namespace drov::application::services {

using domain::metrics::ParseTier;

namespace {

struct OrdinalLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return common::CompareOrdinal(a, b) < 0;
  }
};

}  // namespace

std::vector<ParseHealthRow> ParseHealthService::GetReport(std::stop_token stop) const {
  const auto records = repository_.Query(kSampleSize, stop);

  // executable -> tier -> count; both keys in report order.
  std::map<std::string, std::map<int32_t, int32_t>, OrdinalLess> counts;
  for (const auto& record : records) {
    ++counts[record.executable][static_cast<int32_t>(record.parse_tier)];
  }

  std::vector<ParseHealthRow> rows;
  for (const auto& [executable, by_tier] : counts) {
    int32_t total = 0;
    for (const auto& [tier, count] : by_tier) total += count;
    for (const auto& [tier, count] : by_tier) {
      double share = static_cast<double>(count) / total * 100;
      rows.push_back(ParseHealthRow{executable, static_cast<ParseTier>(tier), count,
                                    common::RoundHalfToEven(share, 1)});
    }
  }
  return rows;
}

}  // namespace drov::application::services

#include "domain/filters/filter_savings_estimate.h"

#include <algorithm>
#include <limits>

#include "common/number_format.h"

namespace drov::domain::filters {

std::int32_t SavedPercentOf(std::int64_t before, std::int64_t after) {
  if (before == 0) return 0;
  const double percent =
      common::RoundHalfToEven((1.0 - static_cast<double>(after) / static_cast<double>(before)) * 100.0);
  // A filter that multiplies a tiny sample can go past the int range; clamp
  // rather than overflow.
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(percent, kMin, kMax));
}

std::int32_t FilterSavingsEstimate::SavedTokens() const {
  const std::int64_t saved = std::int64_t{original_tokens} - compressed_tokens;
  return saved > 0 ? static_cast<std::int32_t>(saved) : 0;
}

std::int32_t FilterSavingsEstimate::SavedPercent() const {
  return SavedPercentOf(original_tokens, compressed_tokens);
}

}  // namespace drov::domain::filters

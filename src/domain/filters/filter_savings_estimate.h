#ifndef DROV_DOMAIN_FILTERS_FILTER_SAVINGS_ESTIMATE_H_
#define DROV_DOMAIN_FILTERS_FILTER_SAVINGS_ESTIMATE_H_

#include <cstdint>
#include <string>

namespace drov::domain::filters {

/// How many tokens one built-in filter saves on a sample of its tool's
/// output. The saving and its percentage are derived on every read and take
/// no part in equality.
struct FilterSavingsEstimate {
  std::string filter_id;
  /// The filter's executables joined with "," (no space), or "(any)".
  std::string applies_to;
  std::int32_t original_tokens = 0;
  std::int32_t compressed_tokens = 0;
  /// Lengths of the sample and of the filtered text in UTF-16 code units.
  std::int32_t original_bytes = 0;
  std::int32_t compressed_bytes = 0;
  /// Where the sample came from.
  std::string sample_kind = "synthetic";

  /// Tokens saved; 0 when filtering did not make the text cheaper.
  std::int32_t SavedTokens() const;
  /// The saving in percent of the original count, rounded half to even;
  /// negative when filtering made the text dearer, 0 for an empty sample.
  std::int32_t SavedPercent() const;

  friend bool operator==(const FilterSavingsEstimate&, const FilterSavingsEstimate&) = default;
};

/// (1 - after / before) * 100 rounded half to even, or 0 when `before` is 0:
/// the percentage every savings figure is shown in.
std::int32_t SavedPercentOf(std::int64_t before, std::int64_t after);

}  // namespace drov::domain::filters

#endif  // DROV_DOMAIN_FILTERS_FILTER_SAVINGS_ESTIMATE_H_

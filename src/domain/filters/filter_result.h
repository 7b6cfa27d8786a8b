#ifndef DROV_DOMAIN_FILTERS_FILTER_RESULT_H_
#define DROV_DOMAIN_FILTERS_FILTER_RESULT_H_

#include <cstdint>
#include <string>

namespace drov::domain::filters {

/// What applying one filter to a text gives: the text, the filter's id and
/// how many of its stages changed the text.
struct FilterResult {
  std::string text;
  std::string filter_id;
  std::int32_t stages_applied = 0;

  friend bool operator==(const FilterResult&, const FilterResult&) = default;
};

}  // namespace drov::domain::filters

#endif  // DROV_DOMAIN_FILTERS_FILTER_RESULT_H_

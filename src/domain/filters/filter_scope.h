#ifndef DROV_DOMAIN_FILTERS_FILTER_SCOPE_H_
#define DROV_DOMAIN_FILTERS_FILTER_SCOPE_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace drov::domain::filters {

/// Where a filter came from: the built-in table, the user's filter directory
/// or a trusted project filter directory.
enum class FilterScope : std::int32_t {
  kBuiltIn = 0,
  kUserGlobal = 1,
  kProjectLocal = 2,
};

/// The member's name ("BuiltIn"); none for a value that no member has.
std::optional<std::string_view> FilterScopeName(FilterScope scope);

/// The member whose name equals `name` with ASCII letter case ignored.
std::optional<FilterScope> FilterScopeFromName(std::string_view name);

}  // namespace drov::domain::filters

#endif  // DROV_DOMAIN_FILTERS_FILTER_SCOPE_H_

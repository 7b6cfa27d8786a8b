#include "domain/filters/filter_scope.h"

#include <array>

#include "domain/filters/enum_names.h"

namespace drov::domain::filters {
namespace {

constexpr std::array<std::string_view, 3> kNames = {"BuiltIn", "UserGlobal", "ProjectLocal"};

}  // namespace

std::optional<std::string_view> FilterScopeName(FilterScope scope) {
  return internal::NameAt(kNames, static_cast<std::int32_t>(scope));
}

std::optional<FilterScope> FilterScopeFromName(std::string_view name) {
  const auto index = internal::IndexOfName(kNames, name);
  if (!index) return std::nullopt;
  return static_cast<FilterScope>(*index);
}

}  // namespace drov::domain::filters

#ifndef DROV_DOMAIN_FILTERS_ENUM_NAMES_H_
#define DROV_DOMAIN_FILTERS_ENUM_NAMES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/text.h"

namespace drov::domain::filters::internal {

/// Name lookups shared by the filter enumerations, whose members are numbered
/// 0..N-1 in the order of their name tables; names match in any letter case.
template <std::size_t N>
std::optional<std::size_t> IndexOfName(const std::array<std::string_view, N>& names,
                                       std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (common::EqualsIgnoreCase(names[i], name)) return i;
  }
  return std::nullopt;
}

template <std::size_t N>
std::optional<std::string_view> NameAt(const std::array<std::string_view, N>& names,
                                       std::int32_t value) {
  if (value < 0 || static_cast<std::size_t>(value) >= N) return std::nullopt;
  return names[static_cast<std::size_t>(value)];
}

}  // namespace drov::domain::filters::internal

#endif  // DROV_DOMAIN_FILTERS_ENUM_NAMES_H_

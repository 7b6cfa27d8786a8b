#ifndef DROV_DOMAIN_FILTERS_ENUM_NAMES_H_
#define DROV_DOMAIN_FILTERS_ENUM_NAMES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace drov::domain::filters::internal {

/// Name lookups shared by the filter enumerations, whose members are numbered
/// 0..N-1 in the order of their name tables. Names are ASCII, so an ASCII
/// fold is the whole of "letter case ignored".
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

template <std::size_t N>
std::optional<std::size_t> IndexOfName(const std::array<std::string_view, N>& names,
                                       std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (EqualsIgnoringAsciiCase(names[i], name)) return i;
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

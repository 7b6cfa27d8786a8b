#include "domain/config/log_level.h"

#include <array>
#include <cstddef>

namespace drov::domain::config {
namespace {

constexpr std::array<std::string_view, 7> kNames = {
    "Trace", "Debug", "Information", "Warning", "Error", "Critical", "None"};

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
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

}  // namespace

std::optional<LogLevel> LogLevelFromName(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (EqualsIgnoringAsciiCase(kNames[i], name)) return static_cast<LogLevel>(i);
  }
  return std::nullopt;
}

}  // namespace drov::domain::config

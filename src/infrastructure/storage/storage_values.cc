#include "infrastructure/storage/storage_values.h"

#include <stdexcept>

namespace drov::infrastructure::storage {

std::string ToStorageTime(const common::DateTimeOffset& time) {
  return common::FormatIso8601Round(time);
}

std::string ToStorageTime(std::chrono::system_clock::time_point utc) {
  return common::FormatIso8601Round(
      common::DateTimeOffset{std::chrono::floor<common::Ticks>(utc), 0});
}

common::DateTimeOffset ParseStorageTime(std::string_view text) {
  auto parsed = common::ParseIso8601(text);
  if (!parsed) {
    throw std::runtime_error("String '" + std::string(text) +
                             "' was not recognized as a valid DateTime.");
  }
  return *parsed;
}

}  // namespace drov::infrastructure::storage

#ifndef DROV_INFRASTRUCTURE_STORAGE_STORAGE_VALUES_H_
#define DROV_INFRASTRUCTURE_STORAGE_STORAGE_VALUES_H_

#include <chrono>
#include <string>
#include <string_view>

#include "common/time_format.h"

namespace drov::infrastructure::storage {

// The text forms of stored values, shared by every repository so that all
// rows use one width and text order is time order.

/// A time as "2026-01-02T03:04:05.5000000+00:00": seven fraction digits and
/// the offset (times the system writes are UTC, so "+00:00").
std::string ToStorageTime(const common::DateTimeOffset& time);
std::string ToStorageTime(std::chrono::system_clock::time_point utc);

/// Reads a stored time back. Throws std::runtime_error (not an expected
/// storage failure) when the text is no time.
common::DateTimeOffset ParseStorageTime(std::string_view text);

}  // namespace drov::infrastructure::storage

#endif  // DROV_INFRASTRUCTURE_STORAGE_STORAGE_VALUES_H_

#ifndef DROV_INFRASTRUCTURE_SYSTEM_FILE_NAME_PATTERN_H_
#define DROV_INFRASTRUCTURE_SYSTEM_FILE_NAME_PATTERN_H_

#include <string_view>

namespace drov::infrastructure::system {

/// Whether a file name (no directory part) matches a wildcard pattern: "*"
/// matches any run of characters, "?" exactly one, "*.*" every name. Letter
/// case counts where the platform's file names are case-sensitive (Linux)
/// and is ignored (ASCII) where they are not (macOS).
bool MatchesFileNamePattern(std::string_view name, std::string_view pattern);

}  // namespace drov::infrastructure::system

#endif  // DROV_INFRASTRUCTURE_SYSTEM_FILE_NAME_PATTERN_H_

#ifndef DROV_INFRASTRUCTURE_FILTERS_BUILD_TOOL_TRANSFORMS_H_
#define DROV_INFRASTRUCTURE_FILTERS_BUILD_TOOL_TRANSFORMS_H_

#include <string>
#include <string_view>

namespace drov::infrastructure::filters::transforms {

/// CMake output as its first ten error lines, or "CMake configured ok" with
/// the warning count once configuring finished; anything else compacted.
std::string Cmake(std::string_view text);

/// ninja output as "ninja: ok (done/total steps)" with its distinct warnings,
/// or "ninja: FAILED (...)" with the first ten error lines.
std::string Ninja(std::string_view text);

}  // namespace drov::infrastructure::filters::transforms

#endif  // DROV_INFRASTRUCTURE_FILTERS_BUILD_TOOL_TRANSFORMS_H_

#ifndef DROV_INFRASTRUCTURE_FILTERS_CONTAINER_TRANSFORMS_H_
#define DROV_INFRASTRUCTURE_FILTERS_CONTAINER_TRANSFORMS_H_

#include <string>
#include <string_view>

namespace drov::infrastructure::filters::transforms {

/// docker build output as a step count with the last step, or the step count
/// with the first 20 error lines; "built" when it shows neither.
std::string DockerBuild(std::string_view text);

/// Container logs with leading ISO time stamps removed and runs of equal
/// lines folded into "line (xN)". More than `limit` runs keep only the last
/// `tail`, after a "... (N lines total)" line. Ten lines or fewer come back
/// unchanged.
std::string DedupeTimestampedLogs(std::string_view text, int limit, int tail);

/// kubectl describe output with the Name and Namespace lines first, short
/// sections in full, long sections as a line count and only the last five
/// events. Twenty lines or fewer come back unchanged.
std::string KubectlDescribe(std::string_view text);

}  // namespace drov::infrastructure::filters::transforms

#endif  // DROV_INFRASTRUCTURE_FILTERS_CONTAINER_TRANSFORMS_H_

#ifndef DROV_INFRASTRUCTURE_FILTERS_AWS_TRANSFORM_H_
#define DROV_INFRASTRUCTURE_FILTERS_AWS_TRANSFORM_H_

#include <optional>
#include <string>
#include <string_view>

namespace drov::infrastructure::filters::transforms {

/// AWS CLI output: a JSON object response as a one-line summary of its
/// top-level members, anything else compacted to 15 lines.
std::string Aws(std::string_view text);

/// "JSON: {name: [3 items], Owner: {...}, ...}" for a JSON text whose root is
/// a non-empty object (first 20 members, numbers as written); none for any
/// other text.
std::optional<std::string> TryJsonSummary(std::string_view text);

}  // namespace drov::infrastructure::filters::transforms

#endif  // DROV_INFRASTRUCTURE_FILTERS_AWS_TRANSFORM_H_

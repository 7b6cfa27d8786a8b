#ifndef DROV_INFRASTRUCTURE_FILTERS_NATIVE_FILTER_TRANSFORMS_H_
#define DROV_INFRASTRUCTURE_FILTERS_NATIVE_FILTER_TRANSFORMS_H_

#include <optional>
#include <string>
#include <string_view>

namespace drov::infrastructure::filters {

/// The built-in transforms that `NativeTransform` filter stages name by id:
/// summaries of outputs too irregular for line stages (git, docker, kubectl,
/// test runners, build tools, the AWS CLI). Stateless; every transform is a
/// pure function of its input and safe to run on several threads at once.
class NativeFilterTransforms {
 public:
  /// The text transformed by the transform named `transform_id` (compared
  /// exactly); the text unchanged when the id is none or names no transform.
  static std::string Apply(std::optional<std::string_view> transform_id, std::string_view text);
};

}  // namespace drov::infrastructure::filters

#endif  // DROV_INFRASTRUCTURE_FILTERS_NATIVE_FILTER_TRANSFORMS_H_

#ifndef DROV_DOMAIN_FILTERS_FILTER_STAGE_KIND_H_
#define DROV_DOMAIN_FILTERS_FILTER_STAGE_KIND_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace drov::domain::filters {

/// What one stage of a declarative filter does to a text. Filter files may
/// carry any 32-bit value; values without a member leave the text unchanged.
enum class FilterStageKind : std::int32_t {
  kStripAnsi = 0,
  kReplace = 1,
  kMatchOutput = 2,
  kKeepLines = 3,
  kStripLines = 4,
  kTruncateLinesAt = 5,
  kHeadLines = 6,
  kTailLines = 7,
  kMaxLines = 8,
  kOnEmpty = 9,
  kNativeTransform = 10,
};

/// The member's name as filter files spell it ("StripAnsi"); none for a value
/// that no member has.
std::optional<std::string_view> FilterStageKindName(FilterStageKind kind);

/// The member whose name equals `name` with ASCII letter case ignored.
std::optional<FilterStageKind> FilterStageKindFromName(std::string_view name);

}  // namespace drov::domain::filters

#endif  // DROV_DOMAIN_FILTERS_FILTER_STAGE_KIND_H_

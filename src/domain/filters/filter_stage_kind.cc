#include "domain/filters/filter_stage_kind.h"

#include <array>
#include <cstddef>

#include "domain/filters/enum_names.h"

namespace drov::domain::filters {
namespace {

constexpr std::array<std::string_view, 11> kNames = {
    "StripAnsi", "Replace",   "MatchOutput", "KeepLines", "StripLines",     "TruncateLinesAt",
    "HeadLines", "TailLines", "MaxLines",    "OnEmpty",   "NativeTransform"};

}  // namespace

std::optional<std::string_view> FilterStageKindName(FilterStageKind kind) {
  return internal::NameAt(kNames, static_cast<std::int32_t>(kind));
}

std::optional<FilterStageKind> FilterStageKindFromName(std::string_view name) {
  const auto index = internal::IndexOfName(kNames, name);
  if (!index) return std::nullopt;
  return static_cast<FilterStageKind>(*index);
}

}  // namespace drov::domain::filters

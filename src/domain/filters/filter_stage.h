#ifndef DROV_DOMAIN_FILTERS_FILTER_STAGE_H_
#define DROV_DOMAIN_FILTERS_FILTER_STAGE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "domain/filters/filter_stage_kind.h"

namespace drov::domain::filters {

/// One step of a declarative filter as declared. Members a kind does not use
/// are carried along and ignored by the engine; `pattern` and `guard` are
/// nonetheless compiled for every kind.
struct FilterStage {
  FilterStageKind kind = FilterStageKind::kStripAnsi;
  /// Matches to replace, text to recognise, or lines to keep or remove.
  std::optional<std::string> pattern;
  /// Replacement text, the filter's result (`MatchOutput`) or the blank-text
  /// substitute (`OnEmpty`).
  std::optional<std::string> replacement;
  /// When it matches the text, a `MatchOutput` stage does not fire.
  std::optional<std::string> guard;
  std::optional<std::string> transform_id;
  /// Line budget of the line-count kinds; each kind has its own default.
  std::optional<std::int32_t> count;

  friend bool operator==(const FilterStage&, const FilterStage&) = default;
};

}  // namespace drov::domain::filters

#endif  // DROV_DOMAIN_FILTERS_FILTER_STAGE_H_

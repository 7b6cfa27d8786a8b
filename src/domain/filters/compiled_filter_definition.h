#ifndef DROV_DOMAIN_FILTERS_COMPILED_FILTER_DEFINITION_H_
#define DROV_DOMAIN_FILTERS_COMPILED_FILTER_DEFINITION_H_

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/regex.h"
#include "domain/filters/filter_scope.h"
#include "domain/filters/filter_stage.h"

namespace drov::domain::filters {

/// A stage ready to run: the declared stage with its patterns compiled. The
/// compiled patterns are shared, immutable and safe to match from several
/// threads; equality compares them by identity.
struct CompiledFilterStage {
  FilterStage stage;
  /// `stage.pattern` compiled; none when the stage has no pattern.
  std::optional<common::Regex> compiled_regex;
  /// `stage.guard` compiled; none when the stage has no guard.
  std::optional<common::Regex> compiled_guard;

  friend bool operator==(const CompiledFilterStage&, const CompiledFilterStage&) = default;
};

/// A filter ready to run, as the repository hands it out: the declaration
/// with every pattern compiled once.
struct CompiledFilterDefinition {
  std::string id;
  std::string description;
  std::vector<std::string> applies_to;
  std::optional<std::string> match_command;
  /// `match_command` compiled; none when the definition has none.
  std::optional<common::Regex> compiled_match_command;
  FilterScope scope = FilterScope::kBuiltIn;
  bool merge_stderr = false;
  std::vector<CompiledFilterStage> stages;

  /// Whether `applies_to` names `executable` exactly or is empty (every one).
  bool AppliesTo(std::string_view executable) const {
    return applies_to.empty() ||
           std::find(applies_to.begin(), applies_to.end(), executable) != applies_to.end();
  }

  friend bool operator==(const CompiledFilterDefinition&,
                         const CompiledFilterDefinition&) = default;
};

}  // namespace drov::domain::filters

#endif  // DROV_DOMAIN_FILTERS_COMPILED_FILTER_DEFINITION_H_

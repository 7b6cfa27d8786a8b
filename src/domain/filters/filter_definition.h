#ifndef DROV_DOMAIN_FILTERS_FILTER_DEFINITION_H_
#define DROV_DOMAIN_FILTERS_FILTER_DEFINITION_H_

#include <optional>
#include <string>
#include <vector>

#include "domain/filters/filter_scope.h"
#include "domain/filters/filter_stage.h"

namespace drov::domain::filters {

/// A declarative filter as declared in the built-in table or a filter file:
/// which commands it is for and the stages it applies, in order.
struct FilterDefinition {
  std::string id;
  std::string description;
  /// Executables the filter is for, compared exactly; empty means every one.
  std::vector<std::string> applies_to;
  /// A pattern the command line must match; none means no such condition.
  std::optional<std::string> match_command;
  FilterScope scope = FilterScope::kBuiltIn;
  /// The filter asks for the run's standard error in the text it receives.
  bool merge_stderr = false;
  std::vector<FilterStage> stages;

  friend bool operator==(const FilterDefinition&, const FilterDefinition&) = default;
};

}  // namespace drov::domain::filters

#endif  // DROV_DOMAIN_FILTERS_FILTER_DEFINITION_H_

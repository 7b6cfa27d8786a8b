#ifndef DROV_INFRASTRUCTURE_FILTERS_BUILT_IN_FILTERS_H_
#define DROV_INFRASTRUCTURE_FILTERS_BUILT_IN_FILTERS_H_

#include <string_view>
#include <vector>

#include "common/result.h"
#include "domain/filters/compiled_filter_definition.h"
#include "domain/filters/filter_definition.h"

namespace drov::infrastructure::filters {

/// The filters that ship with the program, and the compilation every filter
/// goes through before it can run (built-in ones and filter files alike).
class BuiltInFilters {
 public:
  /// The 67 built-in filters, compiled, in table order. Built on the first
  /// call (once per process, whichever thread comes first; the others wait)
  /// and shared read-only afterwards.
  static const std::vector<domain::filters::CompiledFilterDefinition>& All();

  /// The built-in filters that apply to `executable` (those naming it and
  /// those for every executable), compiled as All() compiles them, in table
  /// order; only these rows are built.
  static std::vector<domain::filters::CompiledFilterDefinition> For(std::string_view executable);

  /// Compiles every pattern of `definition` once: the command pattern and the
  /// pattern and guard of every stage, whatever the stage's kind uses. Fails
  /// with the regular-expression error ("REGEX_INVALID") of the first
  /// invalid pattern.
  static common::Result<domain::filters::CompiledFilterDefinition> Compile(
      const domain::filters::FilterDefinition& definition);

  /// Compiles the pattern and the guard of one stage.
  static common::Result<domain::filters::CompiledFilterStage> CompileStage(
      const domain::filters::FilterStage& stage);
};

}  // namespace drov::infrastructure::filters

#endif  // DROV_INFRASTRUCTURE_FILTERS_BUILT_IN_FILTERS_H_

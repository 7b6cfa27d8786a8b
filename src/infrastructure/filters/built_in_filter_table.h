#ifndef DROV_INFRASTRUCTURE_FILTERS_BUILT_IN_FILTER_TABLE_H_
#define DROV_INFRASTRUCTURE_FILTERS_BUILT_IN_FILTER_TABLE_H_

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "domain/filters/filter_definition.h"

namespace drov::infrastructure::filters {

/// One row of the table: the filter's id and executables, which a lookup
/// reads without building anything, and the function that builds the rest.
/// A wrapped command needs the few rows of its executable, not all of them.
struct BuiltInFilterRow {
  std::string_view id;
  /// The executables the filter is for, compared exactly; places left empty
  /// are unused, and a row with none is for every executable.
  std::array<std::string_view, 5> applies_to;
  /// The definition without its id and executables, which come from the row.
  domain::filters::FilterDefinition (*build)();

  bool AppliesTo(std::string_view executable) const;
};

/// The declarations of the 67 built-in filters, in table order (the order
/// the filter service falls back to among equally specific filters). Split
/// over several files by family; BuiltInFilters compiles the result. A row
/// cuts with one stage at most (`MaxLines`): two cuts in a row would show
/// two markers that disagree, and a tail taken from the first cut's head.
std::vector<domain::filters::FilterDefinition> BuiltInFilterDefinitions();

/// The declarations of the rows that apply to `executable` (those naming it
/// and those for every executable), in table order.
std::vector<domain::filters::FilterDefinition> BuiltInFilterDefinitionsFor(
    std::string_view executable);

namespace built_in {

// The families, each holding its rows in table order.
std::span<const BuiltInFilterRow> BuildAndTestRows();
std::span<const BuiltInFilterRow> SummarizingRows();
std::span<const BuiltInFilterRow> LintAndContainerRows();
std::span<const BuiltInFilterRow> SystemAndTaskRows();
std::span<const BuiltInFilterRow> InfraAndPackagingRows();

// Short constructors so that each row reads like the table it comes from.
using domain::filters::FilterDefinition;
using domain::filters::FilterStage;
using domain::filters::FilterStageKind;

inline FilterStage StripAnsi() { return FilterStage{}; }

inline FilterStage StripLines(std::string pattern) {
  FilterStage stage;
  stage.kind = FilterStageKind::kStripLines;
  stage.pattern = std::move(pattern);
  return stage;
}

inline FilterStage KeepLines(std::string pattern) {
  FilterStage stage;
  stage.kind = FilterStageKind::kKeepLines;
  stage.pattern = std::move(pattern);
  return stage;
}

inline FilterStage MatchOutput(std::string pattern, std::string replacement,
                               std::optional<std::string> guard = std::nullopt) {
  FilterStage stage;
  stage.kind = FilterStageKind::kMatchOutput;
  stage.pattern = std::move(pattern);
  stage.replacement = std::move(replacement);
  stage.guard = std::move(guard);
  return stage;
}

inline FilterStage Counted(FilterStageKind kind, std::int32_t count) {
  FilterStage stage;
  stage.kind = kind;
  stage.count = count;
  return stage;
}
inline FilterStage TailLines(std::int32_t n) { return Counted(FilterStageKind::kTailLines, n); }
inline FilterStage MaxLines(std::int32_t n) { return Counted(FilterStageKind::kMaxLines, n); }

inline FilterStage OnEmpty(std::string replacement) {
  FilterStage stage;
  stage.kind = FilterStageKind::kOnEmpty;
  stage.replacement = std::move(replacement);
  return stage;
}

inline FilterStage NativeTransform(std::string transform_id) {
  FilterStage stage;
  stage.kind = FilterStageKind::kNativeTransform;
  stage.transform_id = std::move(transform_id);
  return stage;
}

/// The body of one row: command pattern (none for every command line),
/// description and stages, with `MergeStderr` false.
inline FilterDefinition Filter(std::optional<std::string> match_command, std::string description,
                               std::initializer_list<FilterStage> stages) {
  FilterDefinition definition;
  definition.description = std::move(description);
  definition.match_command = std::move(match_command);
  definition.stages = stages;
  return definition;
}

/// The row with `MergeStderr` set: the filter wants standard error too.
inline FilterDefinition MergingStderr(FilterDefinition definition) {
  definition.merge_stderr = true;
  return definition;
}

}  // namespace built_in
}  // namespace drov::infrastructure::filters

#endif  // DROV_INFRASTRUCTURE_FILTERS_BUILT_IN_FILTER_TABLE_H_

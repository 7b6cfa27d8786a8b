#include "infrastructure/filters/built_in_filters.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "infrastructure/filters/built_in_filter_table.h"

namespace drov::infrastructure::filters {
namespace {

using domain::filters::CompiledFilterDefinition;
using domain::filters::CompiledFilterStage;
using domain::filters::FilterDefinition;
using domain::filters::FilterStage;

// Compiles `pattern` when present; none stays none. While the fixed table is
// built, patterns are only checked on first use: a wrapped command touches
// one or two filters, and compiling all hundred patterns cost every run more
// than a millisecond. The table's tests compile every one of them.
thread_local bool defer_compilation = false;

common::Result<std::optional<common::Regex>> CompileOptional(
    const std::optional<std::string>& pattern) {
  using ResultType = common::Result<std::optional<common::Regex>>;
  if (!pattern) return ResultType::Ok(std::nullopt);
  if (defer_compilation) return ResultType::Ok(common::Regex::Deferred(*pattern));
  auto compiled = common::Regex::Compile(*pattern);
  if (!compiled.IsOk()) return ResultType::Fail(compiled.Error());
  return ResultType::Ok(std::move(compiled).Value());
}

std::vector<CompiledFilterDefinition> CompileTable(const std::vector<FilterDefinition>& definitions) {
  std::vector<CompiledFilterDefinition> compiled;
  compiled.reserve(definitions.size());
  defer_compilation = true;
  struct Reset {
    ~Reset() { defer_compilation = false; }
  } reset;
  for (const auto& definition : definitions) {
    auto result = BuiltInFilters::Compile(definition);
    // The table is fixed; a pattern that does not compile is a bug here.
    if (!result.IsOk()) {
      throw std::logic_error("built-in filter '" + definition.id +
                             "' does not compile: " + result.Error().message);
    }
    compiled.push_back(std::move(result).Value());
  }
  return compiled;
}

}  // namespace

const std::vector<CompiledFilterDefinition>& BuiltInFilters::All() {
  static const std::vector<CompiledFilterDefinition> all = CompileTable(BuiltInFilterDefinitions());
  return all;
}

std::vector<CompiledFilterDefinition> BuiltInFilters::For(std::string_view executable) {
  return CompileTable(BuiltInFilterDefinitionsFor(executable));
}

common::Result<CompiledFilterDefinition> BuiltInFilters::Compile(
    const FilterDefinition& definition) {
  using ResultType = common::Result<CompiledFilterDefinition>;
  auto match_command = CompileOptional(definition.match_command);
  if (!match_command.IsOk()) return ResultType::Fail(match_command.Error());

  CompiledFilterDefinition compiled;
  compiled.id = definition.id;
  compiled.description = definition.description;
  compiled.applies_to = definition.applies_to;
  compiled.match_command = definition.match_command;
  compiled.compiled_match_command = std::move(match_command).Value();
  compiled.scope = definition.scope;
  compiled.merge_stderr = definition.merge_stderr;
  compiled.stages.reserve(definition.stages.size());
  for (const auto& stage : definition.stages) {
    auto compiled_stage = CompileStage(stage);
    if (!compiled_stage.IsOk()) return ResultType::Fail(compiled_stage.Error());
    compiled.stages.push_back(std::move(compiled_stage).Value());
  }
  return ResultType::Ok(std::move(compiled));
}

common::Result<CompiledFilterStage> BuiltInFilters::CompileStage(const FilterStage& stage) {
  using ResultType = common::Result<CompiledFilterStage>;
  auto regex = CompileOptional(stage.pattern);
  if (!regex.IsOk()) return ResultType::Fail(regex.Error());
  auto guard = CompileOptional(stage.guard);
  if (!guard.IsOk()) return ResultType::Fail(guard.Error());
  return ResultType::Ok(
      CompiledFilterStage{stage, std::move(regex).Value(), std::move(guard).Value()});
}

}  // namespace drov::infrastructure::filters

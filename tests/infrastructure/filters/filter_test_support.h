#ifndef DROV_TESTS_INFRASTRUCTURE_FILTERS_FILTER_TEST_SUPPORT_H_
#define DROV_TESTS_INFRASTRUCTURE_FILTERS_FILTER_TEST_SUPPORT_H_

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "domain/filters/compiled_filter_definition.h"
#include "domain/filters/filter_definition.h"
#include "infrastructure/filters/built_in_filters.h"
#include "test_support.h"

namespace drov::infrastructure::filters::testing {

/// The compiled built-in filter with this id; throws when there is none.
inline const domain::filters::CompiledFilterDefinition& BuiltIn(const std::string& id) {
  for (const auto& filter : BuiltInFilters::All()) {
    if (filter.id == id) return filter;
  }
  throw std::invalid_argument("no built-in filter " + id);
}

/// A filter made of the given stages, compiled.
inline domain::filters::CompiledFilterDefinition CompileStages(
    std::vector<domain::filters::FilterStage> stages) {
  domain::filters::FilterDefinition definition;
  definition.id = "test";
  definition.stages = std::move(stages);
  auto compiled = BuiltInFilters::Compile(definition);
  if (!compiled.IsOk()) throw std::invalid_argument(compiled.Error().message);
  return std::move(compiled).Value();
}

/// `line` followed by a line feed, `times` times.
inline std::string Repeat(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line + "\n";
  return out;
}

/// `times` copies of `line` joined with line feeds (no final one).
inline std::string Joined(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += (i ? "\n" : "") + line;
  return out;
}

/// A fixture of this feature's directory, read whole.
inline std::string FilterFixture(const std::string& name) {
  return drov::testing::ReadFile(drov::testing::Fixture("filters/" + name));
}

}  // namespace drov::infrastructure::filters::testing

#endif  // DROV_TESTS_INFRASTRUCTURE_FILTERS_FILTER_TEST_SUPPORT_H_

#ifndef DROV_TESTS_APPLICATION_SERVICES_FAKE_FILTER_REPOSITORY_H_
#define DROV_TESTS_APPLICATION_SERVICES_FAKE_FILTER_REPOSITORY_H_

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "application/ports/i_filter_repository.h"
#include "domain/filters/filter_definition.h"
#include "infrastructure/filters/built_in_filters.h"

namespace drov::testing {

/// A compiled filter for tests: id, executables, command pattern, stages.
inline domain::filters::CompiledFilterDefinition MakeFilter(
    std::string id, std::vector<std::string> applies_to, std::optional<std::string> match_command,
    std::vector<domain::filters::FilterStage> stages,
    domain::filters::FilterScope scope = domain::filters::FilterScope::kBuiltIn) {
  domain::filters::FilterDefinition definition;
  definition.id = std::move(id);
  definition.applies_to = std::move(applies_to);
  definition.match_command = std::move(match_command);
  definition.stages = std::move(stages);
  definition.scope = scope;
  auto compiled = infrastructure::filters::BuiltInFilters::Compile(definition);
  if (!compiled.IsOk()) throw std::invalid_argument(compiled.Error().message);
  return std::move(compiled).Value();
}

inline domain::filters::FilterStage Stage(domain::filters::FilterStageKind kind,
                                          std::optional<std::string> pattern = std::nullopt,
                                          std::optional<std::string> replacement = std::nullopt) {
  domain::filters::FilterStage stage;
  stage.kind = kind;
  stage.pattern = std::move(pattern);
  stage.replacement = std::move(replacement);
  return stage;
}

/// An IFilterRepository over a fixed list, looked up as the real one does.
class FakeFilterRepository : public application::ports::IFilterRepository {
 public:
  explicit FakeFilterRepository(std::vector<domain::filters::CompiledFilterDefinition> filters)
      : filters_(std::move(filters)) {}

  const std::vector<domain::filters::CompiledFilterDefinition>& GetAll() const override {
    return filters_;
  }
  std::vector<const domain::filters::CompiledFilterDefinition*> GetForExecutable(
      std::string_view executable) const override {
    std::vector<const domain::filters::CompiledFilterDefinition*> found;
    for (const auto& filter : filters_) {
      if (filter.AppliesTo(executable)) found.push_back(&filter);
    }
    return found;
  }
  const domain::filters::CompiledFilterDefinition* GetById(
      std::string_view id, std::optional<domain::filters::FilterScope> scope) const override {
    for (const auto& filter : filters_) {
      if (filter.id == id && (!scope || filter.scope == *scope)) return &filter;
    }
    return nullptr;
  }

 private:
  std::vector<domain::filters::CompiledFilterDefinition> filters_;
};

}  // namespace drov::testing

#endif  // DROV_TESTS_APPLICATION_SERVICES_FAKE_FILTER_REPOSITORY_H_

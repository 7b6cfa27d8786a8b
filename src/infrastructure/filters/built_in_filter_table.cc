#include "infrastructure/filters/built_in_filter_table.h"

#include <algorithm>

namespace drov::infrastructure::filters {

namespace {

using domain::filters::FilterDefinition;

constexpr std::array<std::span<const BuiltInFilterRow> (*)(), 5> kFamilies = {
    built_in::BuildAndTestRows, built_in::SummarizingRows, built_in::LintAndContainerRows,
    built_in::SystemAndTaskRows, built_in::InfraAndPackagingRows};

FilterDefinition Build(const BuiltInFilterRow& row) {
  FilterDefinition definition = row.build();
  definition.id = std::string(row.id);
  for (std::string_view executable : row.applies_to) {
    if (!executable.empty()) definition.applies_to.emplace_back(executable);
  }
  return definition;
}

template <typename Keep>
std::vector<FilterDefinition> BuildRows(Keep keep) {
  std::vector<FilterDefinition> out;
  for (auto family : kFamilies) {
    for (const BuiltInFilterRow& row : family()) {
      if (keep(row)) out.push_back(Build(row));
    }
  }
  return out;
}

}  // namespace

bool BuiltInFilterRow::AppliesTo(std::string_view executable) const {
  if (applies_to.front().empty()) return true;
  return std::find(applies_to.begin(), applies_to.end(), executable) != applies_to.end() &&
         !executable.empty();
}

std::vector<FilterDefinition> BuiltInFilterDefinitions() {
  return BuildRows([](const BuiltInFilterRow&) { return true; });
}

std::vector<FilterDefinition> BuiltInFilterDefinitionsFor(std::string_view executable) {
  return BuildRows([executable](const BuiltInFilterRow& row) { return row.AppliesTo(executable); });
}

}  // namespace drov::infrastructure::filters

#include "application/services/filter_service.h"

#include <algorithm>

namespace drov::application::services {

using domain::filters::CompiledFilterDefinition;

namespace {

bool MatchesCommandLine(const CompiledFilterDefinition& filter,
                        std::optional<std::string_view> command_line) {
  if (!filter.compiled_match_command) return true;
  return command_line && filter.compiled_match_command->IsMatch(*command_line);
}

// Lower ranks are tried first; the sort is stable, so equal ranks keep
// repository order.
int Rank(const CompiledFilterDefinition& filter) {
  return (filter.applies_to.empty() ? 2 : 0) + (filter.compiled_match_command ? 0 : 1);
}

}  // namespace

std::optional<std::string> FilterService::TestFilter(std::string_view filter_id,
                                                     std::string_view text) const {
  const CompiledFilterDefinition* filter = repository_.GetById(filter_id, std::nullopt);
  if (filter == nullptr) return std::nullopt;
  return engine_.Apply(*filter, text, std::nullopt).text;
}

std::vector<const CompiledFilterDefinition*> FilterService::GetApplicableFilters(
    std::string_view executable, std::optional<std::string_view> command_line) const {
  std::vector<const CompiledFilterDefinition*> applicable;
  for (const CompiledFilterDefinition* filter : repository_.GetForExecutable(executable)) {
    if (MatchesCommandLine(*filter, command_line)) applicable.push_back(filter);
  }
  std::stable_sort(applicable.begin(), applicable.end(),
                   [](const CompiledFilterDefinition* a, const CompiledFilterDefinition* b) {
                     return Rank(*a) < Rank(*b);
                   });
  return applicable;
}

}  // namespace drov::application::services

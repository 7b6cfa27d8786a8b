#ifndef DROV_APPLICATION_SERVICES_FILTER_SERVICE_H_
#define DROV_APPLICATION_SERVICES_FILTER_SERVICE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/ports/i_filter_engine.h"
#include "application/ports/i_filter_repository.h"
#include "domain/filters/compiled_filter_definition.h"

namespace drov::application::services {

/// Decides which declarative filters apply to a command, in the order they
/// are to be tried, and lets the user try one filter on a text. Keeps no
/// state; the repository and the engine must outlive it.
class FilterService {
 public:
  FilterService(const ports::IFilterRepository& repository, const ports::IFilterEngine& engine)
      : repository_(repository), engine_(engine) {}

  /// The filter's output for `text` (whether or not a stage changed it), or
  /// none for an id that no filter has exactly. The text is filtered as it
  /// is, as if by a run that succeeded.
  std::optional<std::string> TestFilter(std::string_view filter_id, std::string_view text) const;

  /// The filters for `executable` (compared exactly with each filter's
  /// executables; a filter naming none is for every executable) whose command
  /// pattern, if any, matches `command_line` (no command line matches no
  /// pattern). Filters for named executables come first, then among those
  /// the ones with a command pattern, then repository order. The pointers
  /// refer to the repository's list.
  std::vector<const domain::filters::CompiledFilterDefinition*> GetApplicableFilters(
      std::string_view executable, std::optional<std::string_view> command_line) const;

  /// The repository behind the service, for callers that list every filter.
  const ports::IFilterRepository& repository() const { return repository_; }

 private:
  const ports::IFilterRepository& repository_;
  const ports::IFilterEngine& engine_;
};

}  // namespace drov::application::services

#endif  // DROV_APPLICATION_SERVICES_FILTER_SERVICE_H_

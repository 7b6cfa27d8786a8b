#ifndef DROV_CLI_COMMANDS_FILTERS_COMMAND_H_
#define DROV_CLI_COMMANDS_FILTERS_COMMAND_H_

#include <functional>
#include <string>
#include <vector>

#include "application/services/filter_service.h"
#include "cli/command_line/command.h"
#include "domain/filters/compiled_filter_definition.h"
#include "domain/filters/filter_savings_estimate.h"
#include "infrastructure/filters/filter_savings_estimator.h"

namespace drov::cli::commands {

// The reports of the `filters` command, every line ended by "\n".

/// `filters list`: the empty-state line, or a header, a rule and one line
/// per filter with its id, scope word and executables.
std::string RenderFilterList(const std::vector<domain::filters::CompiledFilterDefinition>& filters);

/// `filters savings` as an aligned table with a total row.
std::string RenderSavingsTable(const std::vector<domain::filters::FilterSavingsEstimate>& estimates);

/// `filters savings` as a Markdown table with a total row.
std::string RenderSavingsMarkdown(
    const std::vector<domain::filters::FilterSavingsEstimate>& estimates);

/// `filters` with `list` (every filter in effect), `test` (one filter
/// applied to a file) and `savings` (estimated savings of the built-in
/// filters). Results go to standard output, complaints to standard error
/// with exit code 1. The services are asked for only when a subcommand runs,
/// so nothing is loaded or compiled before.
class FiltersCommand {
 public:
  using ServiceProvider = std::function<const application::services::FilterService&()>;
  using EstimatorProvider =
      std::function<const infrastructure::filters::FilterSavingsEstimator&()>;

  FiltersCommand(ServiceProvider filter_service, EstimatorProvider savings_estimator)
      : filter_service_(std::move(filter_service)),
        savings_estimator_(std::move(savings_estimator)) {}

  Command Build() const;

 private:
  Command BuildList() const;
  Command BuildTest() const;
  Command BuildSavings() const;

  ServiceProvider filter_service_;
  EstimatorProvider savings_estimator_;
};

}  // namespace drov::cli::commands

#endif  // DROV_CLI_COMMANDS_FILTERS_COMMAND_H_

#ifndef DROV_CLI_COMMANDS_TRUST_COMMAND_H_
#define DROV_CLI_COMMANDS_TRUST_COMMAND_H_

#include <functional>
#include <string>
#include <vector>

#include "application/services/trust_service.h"
#include "cli/command_line/command.h"
#include "domain/filters/trust_record.h"

namespace drov::cli::commands {

/// The trust records as `trust status` prints them: the empty-state line, or
/// a header, a rule and one line per record, every line ended by "\n".
std::string RenderTrustStatus(const std::vector<domain::filters::TrustRecord>& records);

/// `trust` with `filters` (trust the current project's filter files) and
/// `status` (list every trust record). Reports go to standard output with
/// exit code 0; a grant the store could not record is reported on standard
/// error with exit code 1. The service is asked for only when a subcommand
/// runs.
class TrustCommand {
 public:
  using ServiceProvider = std::function<const application::services::TrustService&()>;

  explicit TrustCommand(ServiceProvider trust_service) : trust_service_(std::move(trust_service)) {}

  Command Build() const;

 private:
  Command BuildFilters() const;
  Command BuildStatus() const;

  ServiceProvider trust_service_;
};

}  // namespace drov::cli::commands

#endif  // DROV_CLI_COMMANDS_TRUST_COMMAND_H_

#ifndef DROV_CLI_COMMANDS_REWRITE_COMMAND_H_
#define DROV_CLI_COMMANDS_REWRITE_COMMAND_H_

#include <functional>

#include "application/services/command_rewrite_service.h"
#include "cli/command_line/command.h"

namespace drov::cli::commands {

/// `drov rewrite <command> [--json]`, or `drov rewrite --stdin` with the
/// line on standard input: prints what Drov would make of a shell command
/// line; the exit code tells the outcome (0 rewritten or wrapped, 1
/// unchanged, 2 deny, 3 ask).
class RewriteCommand {
 public:
  using ServiceProvider = std::function<const application::services::CommandRewriteService&()>;

  explicit RewriteCommand(ServiceProvider rewrite_service) : rewrite_service_(std::move(rewrite_service)) {}

  Command Build() const;

 private:
  ServiceProvider rewrite_service_;
};

}  // namespace drov::cli::commands

#endif  // DROV_CLI_COMMANDS_REWRITE_COMMAND_H_

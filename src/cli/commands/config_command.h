#ifndef DROV_CLI_COMMANDS_CONFIG_COMMAND_H_
#define DROV_CLI_COMMANDS_CONFIG_COMMAND_H_

#include "application/services/config_service.h"
#include "cli/command_line/command.h"

namespace drov::cli::commands {

/// The `config` command and its `show` subcommand, which prints the resolved
/// configuration as JSON. `config` alone has no action, so the command-line
/// layer answers it with help and exit code 1. The service must outlive the
/// commands built here.
class ConfigCommand {
 public:
  explicit ConfigCommand(const application::services::ConfigService& service) : service_(service) {}

  /// `config`, description "Manage Drov configuration.", with `show`.
  Command Build() const;
  /// `show`: prints the configuration and exits 0; a failed load prints
  /// "error: <code>: <message>" on standard error and exits 1. A broken
  /// configuration file raises, ending in the layer's "Unhandled exception"
  /// report.
  Command BuildShow() const;

 private:
  const application::services::ConfigService& service_;
};

}  // namespace drov::cli::commands

#endif  // DROV_CLI_COMMANDS_CONFIG_COMMAND_H_

#ifndef DROV_CLI_COMPOSITION_ROOT_H_
#define DROV_CLI_COMPOSITION_ROOT_H_

#include <string>

#include "cli/command_line/command.h"
#include "cli/lazy.h"

namespace drov::cli {

/// The one place that builds services and fixes the order of every ordered
/// list. Every service is a single instance created on first request, so an
/// invocation pays only for what its command touches (a hook call never
/// loads the database, `--version` loads nothing).
class CompositionRoot {
 public:
  CompositionRoot() = default;
  CompositionRoot(const CompositionRoot&) = delete;
  CompositionRoot& operator=(const CompositionRoot&) = delete;

  /// The root command with every subcommand in help order.
  Command BuildRootCommand(const std::string& program_name);
};

}  // namespace drov::cli

#endif  // DROV_CLI_COMPOSITION_ROOT_H_

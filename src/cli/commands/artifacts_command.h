#ifndef DROV_CLI_COMMANDS_ARTIFACTS_COMMAND_H_
#define DROV_CLI_COMMANDS_ARTIFACTS_COMMAND_H_

#include <functional>
#include <string>
#include <vector>

#include "application/services/artifact_service.h"
#include "application/services/session_service.h"
#include "cli/command_line/command.h"
#include "domain/sessions/artifact_ref.h"

namespace drov::cli::commands {

/// `drov artifacts list`: the stored full outputs of the current directory's
/// session (found as `session status` finds it, never created), latest
/// first. Prints "No artifacts." or the table and exits 0; a failure prints
/// "error: <message>" on standard error and exits 1. The services are asked
/// for only when the command runs.
class ArtifactsCommand {
 public:
  using ArtifactServiceProvider = std::function<const application::services::ArtifactService&()>;
  using SessionServiceProvider = std::function<const application::services::SessionService&()>;

  ArtifactsCommand(ArtifactServiceProvider artifact_service, SessionServiceProvider session_service)
      : artifact_service_(std::move(artifact_service)),
        session_service_(std::move(session_service)) {}

  Command Build() const;

  /// The header and one line per artifact: id (36 wide), media type (20
  /// wide), size (8 wide, right-aligned) and creation time, two spaces
  /// between columns; longer values push the line right instead of being
  /// cut. Every line ends with "\n".
  static std::string RenderTable(const std::vector<domain::sessions::ArtifactRef>& artifacts);

 private:
  ArtifactServiceProvider artifact_service_;
  SessionServiceProvider session_service_;
};

}  // namespace drov::cli::commands

#endif  // DROV_CLI_COMMANDS_ARTIFACTS_COMMAND_H_

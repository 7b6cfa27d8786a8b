#ifndef DROV_CLI_COMMANDS_SESSION_COMMAND_H_
#define DROV_CLI_COMMANDS_SESSION_COMMAND_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "application/services/session_service.h"
#include "cli/command_line/command.h"
#include "common/guid.h"
#include "domain/sessions/context_session.h"

namespace drov::cli::commands {

/// `drov session status|init|attach <session-id>|checkpoint`: shows, creates
/// or resumes, attaches to and checkpoints the session of the current
/// directory. Sessions are filed under the working directory itself, not its
/// project root, so a subdirectory has sessions of its own. Success prints to
/// standard output and exits 0; a failure prints "error: <message>" on
/// standard error and exits 1. The service is asked for only when a
/// subcommand runs.
class SessionCommand {
 public:
  using ServiceProvider = std::function<const application::services::SessionService&()>;

  explicit SessionCommand(ServiceProvider session_service)
      : session_service_(std::move(session_service)) {}

  Command Build() const;

  /// The session block as printed: id, project root, the times, the
  /// checkpoint time when there is one, and the counters, one per line under
  /// 14-character labels. The binding is not shown.
  static std::string PrintSession(const domain::sessions::ContextSession& session);

  /// A session id as typed: every standard GUID form (32 digits with or
  /// without hyphens, in braces or parentheses, or the braced hexadecimal
  /// group form), letters in either case, surrounding white space ignored.
  static std::optional<common::Guid> ParseSessionId(std::string_view text);

 private:
  ServiceProvider session_service_;
};

}  // namespace drov::cli::commands

#endif  // DROV_CLI_COMMANDS_SESSION_COMMAND_H_

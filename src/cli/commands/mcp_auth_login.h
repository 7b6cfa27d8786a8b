#ifndef DROV_CLI_COMMANDS_MCP_AUTH_LOGIN_H_
#define DROV_CLI_COMMANDS_MCP_AUTH_LOGIN_H_

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "cli/commands/mcp_command.h"

namespace drov::cli::commands {

/// What a sign-in asks beyond the server's configuration, and where its
/// progress lines go.
struct AuthLoginOptions {
  /// Step-up (MCP OAuth servers only): sign in anew for these scopes
  /// (space-separated) together with those granted before.
  std::optional<std::string> scope;
  /// Receives whole progress lines; standard output when empty.
  std::function<void(const std::string&)> report;
};

/// The sign-in shared by `mcp auth login`, `mcp add` and the step-up of
/// `mcp invoke`: the browser sign-in for an MCP OAuth server, the stored
/// device-code token for a device-code server, a refusal for every other
/// kind. Writes its progress and some error lines; sets `exit_code` to 1 on
/// every failure and returns the short failure message for the caller to
/// report, or none on success.
std::optional<std::string> DoAuthLogin(const McpCommandServices& services, const std::string& server_name,
                                       int& exit_code, std::stop_token stop, const AuthLoginOptions& options = {});

/// The sign-in's failure text for the user: "Authorization did not
/// complete." for none; a resource-URI mismatch gets the two hint lines
/// (LF-separated); anything else unchanged.
std::string FormatOAuthError(const std::optional<std::string>& message);

}  // namespace drov::cli::commands

#endif  // DROV_CLI_COMMANDS_MCP_AUTH_LOGIN_H_

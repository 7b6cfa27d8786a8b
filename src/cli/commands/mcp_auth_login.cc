/*
 * Signs in to one configured server and reports how it went. The definitions are loaded, the
 * server is looked up by name, and the kind of its auth chooses the path: a browser flow for an
 * OAuth config, a look for a usable bearer token for a device-code config, a refusal for the rest.
 * Failures return through Fail, while success returns nullopt and leaves `exit_code` untouched, so
 * the caller must set it to success beforehand. A cancellation leaves as an exception, not as a
 * message.
 */
#include "cli/commands/mcp_auth_login.h"

#include <exception>
#include <variant>

#include "cli/commands/mcp_command_kit.h"
#include "common/cancellation.h"
#include "common/text.h"

namespace drov::cli::commands {
namespace {

namespace dm = domain::mcp;
namespace ports = application::ports;

// Sets the exit code and hands the message back in one step, so that a failing return cannot carry
// one without the other.
std::optional<std::string> Fail(int& exit_code, std::string message) {
  exit_code = mcp_kit::kExitFailure;
  return message;
}

}  // namespace

std::string FormatOAuthError(const std::optional<std::string>& message) {
  if (!message) return "Authorization did not complete.";
  // The match is on a part of the text in any letter case, and the hint is appended, so the
  // server's own wording stays in front.
  if (common::ContainsIgnoreCase(*message, "Resource URI in metadata")) {
    return *message +
           "\nhint: The server's OAuth metadata declares a resource URI that does not match your endpoint.\n"
           "      This is a server-side spec compliance issue (RFC 9728). Contact the server operator.";
  }
  return *message;
}

std::optional<std::string> DoAuthLogin(const McpCommandServices& services, const std::string& server_name,
                                       int& exit_code, std::stop_token stop, const AuthLoginOptions& login) {
  // Calling an empty std::function throws, so a default writer stands in when the caller gave
  // none.
  const std::function<void(const std::string&)> report =
      login.report ? login.report : [](const std::string& line) { mcp_kit::WriteOut(line); };
  auto loaded = services.server_definitions().Load(stop);
  if (!loaded.IsOk()) {
    mcp_kit::WriteCodedError("SchemaUnavailable", "failed to load server configuration.");
    return Fail(exit_code, "failed to load server configuration.");
  }
  // The pointer refers to an entry of the loaded list, so `loaded` must stay alive while `server`
  // is used.
  const dm::McpServerDefinition* server = mcp_kit::FindServerIgnoringCase(loaded.Value(), server_name);
  if (server == nullptr) {
    const std::string message = "server '" + server_name + "' not found in configuration.";
    mcp_kit::WriteError(message);
    return Fail(exit_code, message);
  }
  if (server->auth && std::holds_alternative<dm::McpOAuthConfig>(*server->auth)) {
    if (!services.browser_oauth) {
      mcp_kit::WriteError("OAuth browser flow provider not available.");
      return Fail(exit_code, "OAuth browser flow provider not available.");
    }
    ports::McpBrowserOAuthOptions options;
    options.no_browser = false;
    options.interactive = true;
    options.tls = server->tls;
    // Without a scope this stays empty and the flow is an ordinary sign-in, not a step-up.
    options.step_up_scope = login.scope;
    ports::McpBrowserOAuthFlowResult result;
    try {
      result = services.browser_oauth().StartFlow(server->name, server->transport.endpoint.value_or(""),
                                                  std::get<dm::McpOAuthConfig>(*server->auth), options, stop,
                                                  report);
    } catch (const common::OperationCanceledError&) {
      // Listed ahead of the general handler so that a cancel is not reported as a failed sign-in.
      throw;
    } catch (const std::exception& failure) {
      return Fail(exit_code, "auth login failed for '" + server_name + "': " + failure.what());
    }
    if (result.succeeded) {
      report("Login successful for '" + server_name + "'.");
      return std::nullopt;
    }
    return Fail(exit_code, FormatOAuthError(result.error));
  }
  if (server->auth && std::holds_alternative<dm::OAuth2DeviceCodeConfig>(*server->auth)) {
    try {
      report("Initiating device-code login for '" + server_name + "'...");
      const dm::McpAuthContext context = services.auth_provider().GetAuthContext(*server, stop);
      if (!context.bearer_token) {
        // No device request is made here, so without a stored token there is
        // nothing a later connection could use: that is no success.
        return Fail(exit_code, "no valid device-code token is stored for '" + server_name +
                                   "'; drov does not run the device authorization itself");
      }
      report("Login successful for '" + server_name + "'.");
      return std::nullopt;
    } catch (const common::OperationCanceledError&) {
      throw;
    } catch (const std::exception&) {
      // An error raised once a stop was requested is taken as the effect of that stop and becomes
      // a cancellation.
      if (stop.stop_requested()) throw common::OperationCanceledError();
      return Fail(exit_code, "auth login failed for '" + server_name + "'.");
    }
  }
  // A server with no auth at all ends up here too. The error line explains where the command
  // applies; the returned message is the shorter form for the caller.
  const std::string display(mcp_kit::AuthDisplayName(server->auth));
  mcp_kit::WriteError("server '" + server_name + "' uses '" + display +
                      "' auth. 'auth login' only applies to oauth2DeviceCode and mcpOAuth servers.");
  return Fail(exit_code, "server '" + server_name + "' uses '" + display + "' auth.");
}

}  // namespace drov::cli::commands

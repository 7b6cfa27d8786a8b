#include "cli/commands/mcp_add_command.h"

#include <unistd.h>

#include <exception>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include "cli/commands/mcp_add_documents.h"
#include "cli/commands/mcp_add_options.h"
#include "cli/commands/mcp_add_prompts.h"
#include "cli/commands/mcp_auth_login.h"
#include "cli/commands/mcp_command_kit.h"
#include "common/cancellation.h"
#include "common/shell_quote.h"
#include "common/text.h"
#include "infrastructure/mcp/auth/mcp_oauth_token_store.h"

namespace drov::cli::commands {
namespace {

namespace dm = domain::mcp;
namespace ports = application::ports;
using json::McpAddResultJson;
using json::McpDryRunJsonContext;
using mcp_add::Added;
using mcp_add::AddValues;
using mcp_add::Blank;
using mcp_add::Failure;
using mcp_add::Is;
using mcp_add::Reference;
using mcp_add::WriteJson;

/// What a sign-in of `mcp add` stores for the server, taken back unless the
/// add completes: a failed add leaves no token or client that a later
/// server of that name could use.
class SignInEntryGuard {
 public:
  explicit SignInEntryGuard(infrastructure::mcp::auth::McpOAuthTokenStore store)
      : store_(std::move(store)), saved_(store_.ReadEntry()) {}
  ~SignInEntryGuard() {
    if (kept_) return;
    try {
      store_.WriteEntry(saved_, {});
    } catch (const std::exception& failure) {
      mcp_kit::WriteError(std::string("could not take back the sign-in's tokens: ") +
                          failure.what());
    }
  }
  SignInEntryGuard(const SignInEntryGuard&) = delete;
  SignInEntryGuard& operator=(const SignInEntryGuard&) = delete;

  void Keep() { kept_ = true; }

 private:
  infrastructure::mcp::auth::McpOAuthTokenStore store_;
  std::optional<infrastructure::mcp::auth::McpOAuthTokenEntry> saved_;
  bool kept_ = false;
};

/// One run of the handler; the steps follow one another as methods.
class AddRun {
 public:
  AddRun(const McpCommandServices& services, AddValues values, std::stop_token stop)
      : services_(services), v_(std::move(values)), stop_(std::move(stop)) {}

  int Run() {
    if (std::optional<int> refused = CheckConflicts()) return *refused;
    const bool prompting = !v_.non_interactive && (v_.interactive || ::isatty(STDIN_FILENO) == 1);
    if (Blank(v_.auth) && !v_.AnyAuthDetail()) v_.auth = "none";
    if (Is(v_.transport, "http")) v_.transport = "httpAutoDetect";
    if (prompting) {
      if (std::optional<int> ended = mcp_add::AskMissing(v_, prompter_)) return *ended;
    } else if (std::optional<int> missing = mcp_add::CheckMissing(v_)) {
      return *missing;
    }
    if (v_.login && !Is(v_.auth, "oauth2DeviceCode")) {
      mcp_kit::WriteCodeMessageError("InvalidOption", "--login is only valid with --auth oauth2DeviceCode.");
      return mcp_kit::kExitFailure;
    }

    request_ = BuildRequest(v_, static_cast<bool>(services_.browser_oauth));
    dm::McpServerAddResult result = services_.add_service().Add(request_, stop_);
    if (v_.interactive && !result.success && result.errors.size() == 1 &&
        result.errors[0].starts_with("DuplicateServer")) {
      std::optional<std::string> answer =
          prompter_.Question("Server '" + request_.name + "' already exists. Replace it? [y/N]: ");
      const std::string lowered = common::ToLowerInvariant(answer.value_or(""));
      if (lowered == "y" || lowered == "yes") {
        request_.replace = true;
        result = services_.add_service().Add(request_, stop_);
      }
    }
    if (result.success) return Succeeded();
    if (NeedsMcpOAuth(result)) return SignInRoad(result);
    return Failed(result);
  }

 private:
  std::optional<int> CheckConflicts() {
    auto refuse = [](const std::string& message) {
      mcp_kit::WriteCodeMessageError("InvalidOption", message);
      return std::optional<int>(mcp_kit::kExitFailure);
    };
    if (v_.dry_run && v_.login) return refuse("--dry-run cannot be combined with --login.");
    if (v_.interactive && v_.non_interactive) return refuse("--interactive cannot be combined with --non-interactive.");
    if (v_.login && !Blank(v_.auth) && !Is(v_.auth, "oauth2DeviceCode")) {
      return refuse("--login is only valid with --auth oauth2DeviceCode.");
    }
    return std::nullopt;
  }

  McpAddResultJson NamedFailure(std::string error) const {
    McpAddResultJson document = Failure(std::move(error));
    document.name = request_.name;
    return document;
  }

  int Succeeded() {
    const std::string& name = request_.name;
    if (v_.dry_run) {
      mcp_kit::WriteOut(McpDryRunJsonContext::Serialize(BuildDryRunJson(request_)));
      return mcp_kit::kExitOk;
    }
    DropTokensOfOtherEndpoints();
    if (!v_.login) {
      if (v_.json) {
        WriteJson(Added(v_, request_.auth_type));
      } else {
        mcp_kit::WriteOut("Added MCP server: " + name);
        mcp_kit::WriteOut("Run: drov mcp auth check --server " + common::ShellWord(name));
        mcp_kit::WriteOut("Run: drov mcp schema --server " + common::ShellWord(name));
      }
      return mcp_kit::kExitOk;
    }
    if (v_.json) return CheckStoredLogin();
    mcp_kit::WriteOut("Added MCP server: " + name);
    mcp_kit::WriteOut("Starting OAuth2 device-code login for " + name + "...");
    int exit_code = mcp_kit::kExitOk;
    if (std::optional<std::string> error = DoAuthLogin(services_, name, exit_code, stop_)) {
      mcp_kit::WriteCodeMessageError("AuthLoginFailed", *error);
      mcp_kit::WriteErrorLine("Run: drov mcp auth login --server " + common::ShellWord(name));
      return mcp_kit::kExitFailure;
    }
    mcp_kit::WriteOut("Authenticated: " + name);
    mcp_kit::WriteOut("Run: drov mcp schema --server " + common::ShellWord(name));
    return mcp_kit::kExitOk;
  }

  /// Tokens and a registered client belong to the endpoint they were issued
  /// for: once the server's definition names another endpoint, or no longer
  /// signs in with MCP OAuth, what was stored for it is dropped.
  void DropTokensOfOtherEndpoints() {
    if (!services_.oauth_token_stores || !services_.server_definitions) return;
    auto loaded = services_.server_definitions().Load(stop_);
    if (!loaded.IsOk()) return;
    const dm::McpServerDefinition* server =
        mcp_kit::FindServerIgnoringCase(loaded.Value(), request_.name);
    if (server == nullptr) return;
    const bool oauth = server->auth && std::holds_alternative<dm::McpOAuthConfig>(*server->auth);
    const auto store = services_.oauth_token_stores().Create(
        server->name, server->transport.endpoint.value_or(""));
    const auto state = store.State();
    if (state == infrastructure::mcp::auth::McpOAuthEntryState::kMissing ||
        (oauth && state == infrastructure::mcp::auth::McpOAuthEntryState::kUsable)) {
      return;
    }
    try {
      store.WriteEntry(std::nullopt, stop_);
    } catch (const common::OperationCanceledError&) {
      throw;
    } catch (const std::exception& failure) {
      mcp_kit::WriteError(std::string("could not remove the tokens stored for the old endpoint: ") +
                          failure.what());
    }
  }

  /// `--login --json`: no interaction is possible, so only what is stored
  /// can be checked.
  int CheckStoredLogin() {
    auto loaded = services_.server_definitions().Load(stop_);
    if (!loaded.IsOk()) {
      WriteJson(NamedFailure("ConfigLoadFailed"));
      return mcp_kit::kExitFailure;
    }
    const dm::McpServerDefinition* server = mcp_kit::FindServerIgnoringCase(loaded.Value(), request_.name);
    if (server == nullptr) {
      WriteJson(NamedFailure("ServerNotFound"));
      return mcp_kit::kExitFailure;
    }
    if (server->auth && std::holds_alternative<dm::OAuth2DeviceCodeConfig>(*server->auth)) {
      WriteJson(NamedFailure(
          "AuthLoginRequired: device-code login requires interaction. Run: drov mcp auth login --server " +
          common::ShellWord(request_.name)));
      return mcp_kit::kExitFailure;
    }
    try {
      services_.auth_provider().GetAuthContext(*server, stop_);
    } catch (const common::OperationCanceledError&) {
      if (stop_.stop_requested()) throw;
      WriteJson(NamedFailure("AuthLoginFailed"));
      return mcp_kit::kExitFailure;
    } catch (const std::exception&) {
      WriteJson(NamedFailure("AuthLoginFailed"));
      return mcp_kit::kExitFailure;
    }
    WriteJson(Added(v_, request_.auth_type));
    return mcp_kit::kExitOk;
  }

  bool NeedsMcpOAuth(const dm::McpServerAddResult& result) const {
    return result.probe && result.probe->status == dm::McpServerProbeStatus::kAuthRequired &&
           result.probe->auth_guidance && result.probe->auth_guidance->suggested_auth_mode == "mcpOAuth" &&
           static_cast<bool>(services_.browser_oauth);
  }

  int SignInRoad(const dm::McpServerAddResult& result) {
    const dm::McpAuthGuidance& guidance = *result.probe->auth_guidance;
    if (v_.non_interactive) {
      if (v_.json) {
        McpAddResultJson document = Failure("AuthRequired");
        document.guidance = json::McpAddGuidanceJson{"mcpOAuth", guidance.authorization_url, guidance.next_commands};
        WriteJson(document);
      } else {
        mcp_kit::WriteCodeMessageError(
            "AuthRequired", "server requires OAuth login. Re-run without --non-interactive or supply --client-id.");
      }
      return mcp_kit::kExitNeedsInteraction;
    }
    const std::string endpoint = v_.endpoint.value_or("");
    if (v_.dry_run) {
      if (v_.json) {
        McpAddResultJson document = Added(v_, "mcpOAuth");
        document.success = false;
        document.error = "dry-run: would start browser OAuth flow";
        document.guidance = json::McpAddGuidanceJson{"mcpOAuth", std::nullopt, std::nullopt};
        WriteJson(document);
      } else {
        mcp_kit::WriteOut("[dry-run] Would probe " + endpoint);
        mcp_kit::WriteOut("[dry-run] Probe result: AuthRequired (MCP OAuth 2.0)");
        mcp_kit::WriteOut("[dry-run] Would start browser OAuth flow (skipped in dry-run)");
        mcp_kit::WriteOut("[dry-run] Would write config: type=mcpOAuth, endpoint=" + endpoint);
        mcp_kit::WriteOut("No changes made.");
      }
      return mcp_kit::kExitOk;
    }
    if (!v_.json) mcp_kit::WriteOut("This server requires OAuth authorization (MCP OAuth 2.0).");
    try {
      return SignIn(endpoint);
    } catch (const common::OperationCanceledError&) {
      mcp_kit::WriteErrorLine("Authorization cancelled.");
      return mcp_kit::kExitCancelled;
    }
  }

  int SignIn(const std::string& endpoint) {
    dm::McpOAuthConfig settings{v_.client_id, Reference(v_.client_secret_ref), SplitScopes(v_.scopes)};
    ports::McpBrowserOAuthOptions options;
    options.no_browser = v_.no_browser;
    options.interactive = !v_.json;
    if (request_.tls) {
      options.tls = dm::McpTlsConfig{request_.tls->ca_cert_path, request_.tls->client_cert_path,
                                     request_.tls->client_key_path};
    }
    std::function<void(const std::string&)> progress;
    if (!v_.json) progress = [](const std::string& line) { mcp_kit::WriteOut(line); };
    const std::string name = v_.name.value_or("");
    std::optional<SignInEntryGuard> sign_in_entry;
    if (services_.oauth_token_stores)
      sign_in_entry.emplace(services_.oauth_token_stores().Create(name, endpoint));
    ports::McpBrowserOAuthFlowResult signed_in =
        services_.browser_oauth().StartFlow(name, endpoint, settings, options, stop_, progress);
    if (!signed_in.succeeded) {
      if (v_.json) {
        WriteJson(Failure(signed_in.error.value_or("Authorization did not complete.")));
      } else {
        mcp_kit::WriteCodeMessageError("OAuthFailed", FormatOAuthError(signed_in.error));
      }
      return mcp_kit::kExitFailure;
    }
    if (!v_.json) mcp_kit::WriteOut("Authorization complete.");
    const dm::McpOAuthConfig completed = signed_in.completed_config.value_or(settings);
    dm::McpServerAddRequest second = request_;
    second.auth_type = "mcpOAuth";
    second.auth = dm::McpServerAddAuthOptions{};
    second.auth.client_id = completed.client_id;
    second.auth.client_secret_ref = completed.client_secret_ref;
    second.auth.scopes = completed.scopes;
    second.dry_run = false;
    second.skip_probe = true;
    second.force_probe_in_dry_run = false;
    dm::McpServerAddResult added = services_.add_service().Add(second, stop_);
    if (!added.success) {
      if (v_.json) {
        WriteJson(Failure(added.errors.empty() ? std::string("AddFailed") : added.errors.front()));
      } else {
        for (const auto& error : added.errors) mcp_kit::WriteError(error);
      }
      return mcp_kit::kExitFailure;
    }
    if (sign_in_entry) sign_in_entry->Keep();
    const std::string transport = NormalizeTransportForOutput(v_.transport.value_or(""));
    if (v_.json) {
      McpAddResultJson document = Added(v_, "mcpOAuth");
      document.tool_count = signed_in.tool_count;
      WriteJson(document);
    } else {
      mcp_kit::WriteOut(name + " added (" + std::to_string(signed_in.tool_count.value_or(0)) +
                        " tools available)");
      mcp_kit::WriteOut("  Transport : " + transport);
      mcp_kit::WriteOut("  Endpoint  : " + endpoint);
      mcp_kit::WriteOut("  Auth      : MCP OAuth 2.0");
    }
    return mcp_kit::kExitOk;
  }

  int Failed(const dm::McpServerAddResult& result) {
    if (v_.json) {
      McpAddResultJson document = Failure(result.errors.empty() ? std::string("AddFailed") : result.errors.front());
      if (result.probe && result.probe->auth_guidance) {
        const dm::McpAuthGuidance& guidance = *result.probe->auth_guidance;
        document.guidance =
            json::McpAddGuidanceJson{guidance.suggested_auth_mode, guidance.authorization_url, guidance.next_commands};
      }
      WriteJson(document);
      return mcp_kit::kExitFailure;
    }
    for (const auto& error : result.errors) mcp_kit::WriteError(error);
    if (!result.probe) return mcp_kit::kExitFailure;
    mcp_kit::WriteErrorLine("No config was written.");
    const auto& guidance = result.probe->auth_guidance;
    if (guidance && guidance->next_commands && !guidance->next_commands->empty()) {
      mcp_kit::WriteErrorLine("");
      mcp_kit::WriteErrorLine("Try one of:");
      for (const auto& command : *guidance->next_commands) mcp_kit::WriteErrorLine("  " + command);
    }
    switch (result.probe->status) {
      case dm::McpServerProbeStatus::kTimeout:
      case dm::McpServerProbeStatus::kConnectionFailed:
      case dm::McpServerProbeStatus::kUnknown:
        mcp_kit::WriteErrorLine("Retry with --no-probe to persist the config offline.");
        break;
      case dm::McpServerProbeStatus::kInvalidConfig:
        break;
      default:
        mcp_kit::WriteErrorLine("");
        mcp_kit::WriteErrorLine("Use --no-probe only if you want to save the config before credentials are available.");
    }
    return mcp_kit::kExitFailure;
  }

  const McpCommandServices& services_;
  AddValues v_;
  std::stop_token stop_;
  mcp_add::Prompter prompter_;
  dm::McpServerAddRequest request_;
};

}  // namespace

Command BuildMcpAddCommand(const McpCommandServices& services) {
  Command add("add", "Add a new upstream MCP server to configuration.");
  mcp_add::DeclareOptions(add);
  add.SetAction([services](const ParseResult& parsed, InvocationContext& context) {
    try {
      return AddRun(services, mcp_add::ReadOptions(parsed), context.StopToken()).Run();
    } catch (const std::system_error& failure) {
      // A data directory that cannot be made or written (a read-only file
      // system, a file in its place): one line, not an unhandled report.
      mcp_kit::WriteCodeMessageError("ConfigWriteFailed",
                                     std::string("cannot save the server list: ") + failure.what());
      return 1;
    }
  });
  return add;
}

}  // namespace drov::cli::commands

/*
 * Assembles the `mcp` command tree and carries out its list, import, auth check and auth login
 * actions. Each of these actions captures its own copy of the services, reads its options from the
 * parse result, and answers with output lines and an exit code. Import checks its options before
 * it calls the service, and asks about project entries only at a terminal. The auth check first
 * resolves the credentials and then, for an MCP OAuth server, tries them on a connection, while
 * the login hands its work to DoAuthLogin.
 */
#include "cli/commands/mcp_command.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "application/services/mcp_config_validation_service.h"
#include "cli/commands/mcp_add_command.h"
#include "cli/commands/mcp_auth_login.h"
#include "cli/commands/mcp_command_kit.h"
#include "cli/commands/table_text.h"
#include "cli/json/mcp_json_context.h"
#include "common/cancellation.h"
#include "common/line_input.h"
#include "common/text.h"
#include "infrastructure/mcp/http/url_credentials.h"

namespace drov::cli::commands {
namespace {

namespace dm = domain::mcp;
using json::McpJsonContext;
using json::McpServerListItemJson;

// "  mode:        BearerAuth": the label and its indentation padded to 15.
std::string CheckLine(const std::string& label, const std::string& value) {
  std::string line = "  " + label + ":";
  // Resizing pads a short label but would cut a long one. "  headers:" has 10 characters and gains
  // 5 spaces; "  certificate:" has 14 and gains one. A label of 12 letters would leave no space
  // before the value, and a longer one would lose its colon.
  line.resize(15, ' ');
  return line + value;
}

// An MCP OAuth server's connections carry the token stored for its
// endpoint, which the auth context leaves to the proxy: without one (or a
// refresh token to renew it) every connection would fail. One that is
// stored is shown to the server, which may have revoked it.
void RequireAcceptedOAuthToken(const dm::McpServerDefinition& server, const std::string& typed_name,
                               const McpCommandServices& services, std::stop_token stop) {
  // For other kinds of auth the check ends with the auth context the caller has already obtained.
  if (!server.auth || !std::holds_alternative<dm::McpOAuthConfig>(*server.auth)) return;
  // The store is chosen by the configured name and endpoint, not by the name as typed, which may
  // differ in letter case.
  const auto store =
      services.oauth_token_stores().Create(server.name, server.transport.endpoint.value_or(""));
  // Either token is enough, and the refresh token is looked up only when there is no access token.
  // The message names the server as configured but repeats the typed name in the command to run.
  if (!store.GetTokens(stop) && !store.GetRefreshToken(stop)) {
    throw application::ports::McpCredentialResolutionError(
        "No valid MCP OAuth token is stored for server '" + server.name +
        "'. Sign in with 'drov mcp auth login "
        "--server " +
        typed_name + "'.");
  }
  // A returned error means the connection failed. Throwing it as the same exception type as a
  // missing token lets the auth check handle both in one place.
  if (std::optional<dm::McpSchemaError> failed =
          services.proxy().CheckConnection(server.name, stop)) {
    throw application::ports::McpCredentialResolutionError(failed->message);
  }
}

namespace ports = application::ports;

// The status mark and word of one report line.
std::pair<const char*, const char*> MarkOf(ports::McpImportCandidateStatus status) {
  using S = ports::McpImportCandidateStatus;
  // There is no default case, so a compiler that warns about unhandled enumerators will point here
  // when a status is added; until then such a value gets the "?" mark below. The words end in a
  // space because the name follows directly.
  switch (status) {
    case S::kImportable:
      return {"+", "imported "};
    case S::kSkippedSelf:
      return {"-", "skipped "};
    case S::kSkippedUnsafeSecret:
    case S::kSkippedIncomplete:
    case S::kParseError:
      return {"!", "skipped "};
    case S::kSkippedUnsupported:
    case S::kSkippedDuplicate:
      return {"=", "skipped "};
    case S::kSkippedConflict:
      return {"~", "skipped "};
  }
  return {"?", "skipped "};
}

// Shows the project entries an import would add and asks once; only "y" or
// "yes" (any letter case) lets them in.
bool ConfirmProjectEntries(const std::vector<ports::McpImportedConnection>& entries, const std::string& root) {
  for (const ports::McpImportedConnection& entry : entries) {
    // An entry may carry no server definition, so that is tested before its endpoint is read; such
    // an entry is listed with an empty endpoint.
    const std::string endpoint = entry.server ? entry.server->transport.endpoint.value_or("") : "";
    mcp_kit::WriteOut("  " + entry.source_agent + " " + entry.source_name + ": " + endpoint);
  }
  const std::string question =
      "Import " + std::to_string(entries.size()) + " server(s) from project files of " + root + "? [y/N]: ";
  std::fwrite(question.data(), 1, question.size(), stdout);
  // The question ends without a line break, so it is flushed before the read blocks.
  std::fflush(stdout);
  const std::optional<std::string> answer = common::ReadLine(stdin);
  // Ended input counts as a refusal, as does an empty line, which matches neither word below.
  // `trimmed` is a view into `answer`, which must therefore outlive it.
  if (!answer) return false;
  const std::string_view trimmed = common::Trim(*answer);
  return common::EqualsIgnoreCaseAscii(trimmed, "y") || common::EqualsIgnoreCaseAscii(trimmed, "yes");
}

/// The endpoint as `mcp list` shows it: an address with its user-info and
/// credential parameters masked; a command line as it is.
std::optional<std::string> ShownEndpoint(const dm::McpTransportConfig& transport) {
  // An absent endpoint is returned as it is, before anything dereferences it, and each caller
  // decides how to show the gap.
  if (!transport.endpoint || transport.kind == dm::McpTransportKind::kStdio) return transport.endpoint;
  return infrastructure::mcp::http::RedactUrlCredentials(*transport.endpoint);
}

}  // namespace

// Gives one heading per source and one indented line per entry, for example "[claude/global]",
// then "  + imported files", then "  ~ skipped db (reason)". A source without entries still gets
// its heading, and a report without sources gives an empty string. Each line brings its own line
// end, so the caller adds none.
std::string RenderImportReport(const ports::McpImportReport& report) {
  std::string out;
  for (const ports::McpImportSourceResult& source : report.sources) {
    out += "[" + source.agent + "/" + source.scope + "]\n";
    for (const ports::McpImportedConnection& connection : source.connections) {
      const auto [mark, word] = MarkOf(connection.status);
      out += std::string("  ") + mark + " " + word + connection.source_name;
      if (connection.detail) out += " (" + *connection.detail + ")";
      out += "\n";
    }
  }
  return out;
}

Command McpCommand::Build() const {
  Command mcp("mcp", "Interact with configured upstream MCP servers.");
  mcp.AddSubcommand(BuildList());
  mcp.AddSubcommand(BuildMcpAddCommand(services_));
  mcp.AddSubcommand(BuildImport());
  mcp.AddSubcommand(BuildInvoke());
  mcp.AddSubcommand(BuildBatch());
  mcp.AddSubcommand(BuildSchema());
  mcp.AddSubcommand(BuildSearch());
  mcp.AddSubcommand(BuildTools());
  mcp.AddSubcommand(BuildAuth());
  return mcp;
}

Command McpCommand::BuildList() const {
  Command list("list", "List configured upstream MCP servers.");
  list.AddOption(mcp_kit::FlagOption("--json", "Output server list as JSON."));
  list.SetAction([services = services_](const ParseResult& parsed, InvocationContext& context) {
    auto loaded = services.server_definitions().Load(context.StopToken());
    if (!loaded.IsOk()) {
      mcp_kit::WriteCodedError("ServerUnavailable",
                               "failed to load server configuration: " + loaded.Error().message);
      return mcp_kit::kExitFailure;
    }
    const std::vector<dm::McpServerDefinition>& servers = loaded.Value();
    // This comes before the test for an empty list, so a script that asked for JSON gets
    // serialized output even when no server is configured, and not the sentence meant for people.
    if (parsed.Has("--json")) {
      std::vector<McpServerListItemJson> items;
      for (const dm::McpServerDefinition& server : servers) {
        items.push_back({server.name, std::string(dm::McpTransportKindName(server.transport.kind)),
                         ShownEndpoint(server.transport), std::string(mcp_kit::AuthDisplayName(server.auth)),
                         server.tls.has_value()});
      }
      mcp_kit::WriteOut(McpJsonContext::Serialize(items));
      return mcp_kit::kExitOk;
    }
    if (servers.empty()) {
      mcp_kit::WriteOut("No MCP servers configured.");
      return mcp_kit::kExitOk;
    }
    // One row per server, its columns aligned: each field padded to the
    // widest of its column, two spaces between fields, none after the last.
    std::vector<std::array<std::string, 4>> rows;
    // The braces set the widths to zero, which the maximum taken for each row relies on.
    std::array<size_t, 4> widths{};
    for (const dm::McpServerDefinition& server : servers) {
      // A name a hand-edited file holds may be one `add` would refuse.
      std::array<std::string, 4> row = {application::services::McpConfigValidationService::ShownName(server.name),
                                        std::string(dm::McpTransportKindName(server.transport.kind)),
                                        ShownEndpoint(server.transport).value_or("\u2014"),
                                        std::string(mcp_kit::AuthDisplayName(server.auth))};
      // Widths count UTF-16 units, not bytes, so the dash shown for a missing endpoint counts as
      // one and not as the three bytes it takes in UTF-8.
      for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], common::Utf16Length(row[i]));
      rows.push_back(std::move(row));
    }
    for (const auto& row : rows) {
      std::string line;
      for (size_t i = 0; i < row.size(); ++i) {
        // The two spaces go in front of each field, so the whole row is indented as well. With
        // names "a" and "files" the first column is 5 wide, and "a" gets 4 spaces of padding
        // before the next field's two. The last field stays unpadded, so no line ends in filler.
        line += "  " + (i + 1 < row.size() ? PadRight(row[i], widths[i]) : row[i]);
      }
      mcp_kit::WriteOut(line);
    }
    return mcp_kit::kExitOk;
  });
  return list;
}

Command McpCommand::BuildImport() const {
  Command import("import", "Import MCP servers from agent harness configuration files.");
  import.AddOption(mcp_kit::TextOption("--agent", "Agent to import from: claude | codex | all.", "agent"));
  import.AddOption(mcp_kit::TextOption("--scope", "Scope: global | project | all.", "scope"));
  import.AddOption(mcp_kit::TextOption("--project-root", "Project root path for project or all scope.", "path"));
  import.AddOption(mcp_kit::FlagOption("--dry-run", "Report candidates without writing."));
  import.AddOption(mcp_kit::FlagOption("--replace", "Replace existing entries with the same name."));
  import.SetAction([services = services_](const ParseResult& parsed, InvocationContext& context) {
    // With no options at all, the command imports for all agents from the global scope.
    const std::string agent = parsed.Value("--agent").value_or("all");
    const std::string scope_text = parsed.Value("--scope").value_or("global");
    const std::optional<std::string> project_root = parsed.Value("--project-root");
    const bool dry_run = parsed.Has("--dry-run");
    if (!mcp_kit::IsKnownImportAgent(agent)) {
      mcp_kit::WriteCodeMessageError("UnknownAgent",
                                     "'" + agent + "' is not a known agent. Use claude, codex, or all.");
      return mcp_kit::kExitFailure;
    }
    // The scope is compared in lower case, so "Global" is accepted, while the error below quotes
    // the text as it was typed.
    const std::string scope_lower = common::ToLowerInvariant(scope_text);
    ports::McpImportScope scope;
    if (scope_lower == "global") {
      scope = ports::McpImportScope::kGlobal;
    } else if (scope_lower == "project") {
      scope = ports::McpImportScope::kProject;
    } else if (scope_lower == "all") {
      scope = ports::McpImportScope::kAll;
    } else {
      mcp_kit::WriteCodeMessageError("InvalidOption",
                                     "'" + scope_text + "' is not a valid scope. Use global, project, or all.");
      return mcp_kit::kExitFailure;
    }
    // Only the global scope can do without a project root. A root of nothing but white space
    // counts as missing.
    if (scope != ports::McpImportScope::kGlobal && (!project_root || common::IsNullOrWhiteSpace(*project_root))) {
      mcp_kit::WriteCodeMessageError("MissingOption", "--project-root is required when --scope is project or all.");
      return mcp_kit::kExitFailure;
    }
    // Printed once the options have passed, so a command refused for a bad option shows only its
    // error.
    if (dry_run) mcp_kit::WriteOut("Dry run \u2014 no servers will be written.");
    if (!services.import_service) {
      mcp_kit::WriteError("Import service not available.");
      return mcp_kit::kExitFailure;
    }

    ports::McpImportRequest request;
    // For "all" the key is left unset, so the word itself does not reach the service as if it were
    // an agent's name.
    if (!common::EqualsIgnoreCase(agent, "all")) request.agent_key = agent;
    request.scope = scope;
    request.project_root = project_root;
    request.replace = parsed.Has("--replace");
    request.dry_run = dry_run;
    // Only someone at a terminal can answer; anything else (a pipe, a
    // script, an agent) leaves project entries out.
    if (::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1) {
      // The callback is kept in the request and runs later, during Import, so it holds its own
      // copy of the root and not a reference to this block's variable.
      const std::string root = project_root.value_or("");
      request.confirm_project_entries = [root](const std::vector<ports::McpImportedConnection>& entries) {
        return ConfirmProjectEntries(entries, root);
      };
    }
    // The lambda runs on the spot and turns a thrown exception into a failed result, so that
    // thrown and returned errors share the single check below.
    common::Result<ports::McpImportReport> result = [&] {
      try {
        return services.import_service().Import(request, context.StopToken());
      } catch (const std::exception& failure) {
        return common::Result<ports::McpImportReport>::Fail({"ImportFailed", failure.what()});
      }
    }();
    if (!result.IsOk()) {
      mcp_kit::WriteCodeMessageError("ImportFailed", result.Error().message);
      return mcp_kit::kExitFailure;
    }
    // The report already holds its line ends, so it is written as it stands. Skipped entries do
    // not change the exit code: an import that ran through is a success even if it added nothing.
    const std::string report = RenderImportReport(result.Value());
    std::fwrite(report.data(), 1, report.size(), stdout);
    return mcp_kit::kExitOk;
  });
  return import;
}

Command McpCommand::BuildAuthCheck() const {
  Command check("check", "Validate credentials for a configured MCP server.");
  check.AddOption(mcp_kit::TextOption("--server", "Server name to check.", "server", /*required=*/true));
  check.AddOption(mcp_kit::FlagOption("--json", "Output result as JSON."));
  check.SetAction([services = services_](const ParseResult& parsed, InvocationContext& context) {
    const std::string name = parsed.Value("--server").value_or(std::string());
    const bool as_json = parsed.Has("--json");
    const std::stop_token stop = context.StopToken();
    auto loaded = services.server_definitions().Load(stop);
    if (!loaded.IsOk()) {
      mcp_kit::WriteCodedError("SchemaUnavailable", "failed to load server configuration.");
      return mcp_kit::kExitFailure;
    }
    // The lookup ignores letter case, and the output lines repeat the name as typed. The pointer
    // refers to an entry of `loaded`, which must outlive it.
    const dm::McpServerDefinition* server = mcp_kit::FindServerIgnoringCase(loaded.Value(), name);
    if (server == nullptr) {
      mcp_kit::WriteCodedError("UnknownServer", "server '" + name + "' not found in configuration.");
      return mcp_kit::kExitFailure;
    }
    try {
      // Nothing is printed until both calls have returned, so a failure in either one never
      // follows a line that says the check passed.
      const dm::McpAuthContext auth = services.auth_provider().GetAuthContext(*server, stop);
      RequireAcceptedOAuthToken(*server, name, services, stop);
      const std::string mode(mcp_kit::AuthDisplayName(server->auth));
      if (as_json) {
        mcp_kit::WriteOut(McpJsonContext::Serialize(json::AuthCheckResult{name, mode, true, std::nullopt}));
        return mcp_kit::kExitOk;
      }
      mcp_kit::WriteOut("Auth check passed for '" + name + "'.");
      mcp_kit::WriteOut(CheckLine("mode", mode));
      // Only the number of headers and the presence of a token or certificate are shown, which
      // tells what was resolved without printing a credential.
      mcp_kit::WriteOut(CheckLine("headers", std::to_string(auth.headers.size())));
      mcp_kit::WriteOut(CheckLine("bearer", auth.bearer_token ? "present" : "absent"));
      mcp_kit::WriteOut(CheckLine("certificate", auth.client_certificate_path ? "configured" : "none"));
      return mcp_kit::kExitOk;
    } catch (const common::OperationCanceledError&) {
      // A cancel is passed on and not reported as bad credentials; this handler has to precede the
      // general one.
      throw;
    } catch (const std::exception& failure) {
      // An interrupted call may surface as some other error, so a requested stop turns it into a
      // cancellation before any failure is printed.
      if (stop.stop_requested()) throw common::OperationCanceledError();
      if (as_json) {
        // In JSON the failure is a result on standard output, with the mode given as "unknown" and
        // a fixed sentence for the error; the detailed reason is written only in the text form.
        mcp_kit::WriteOut(McpJsonContext::Serialize(
            json::AuthCheckResult{name, "unknown", false, "Auth check failed for '" + name + "'."}));
      } else {
        mcp_kit::WriteCodedError("AuthRequired", "auth check failed for '" + name + "'.");
        // The reason names a reference, a server or a host, never a value;
        // the error line is redacted all the same.
        mcp_kit::WriteReason(failure.what());
      }
      return mcp_kit::kExitFailure;
    }
  });
  return check;
}

Command McpCommand::BuildAuth() const {
  Command auth("auth", "Authentication operations for upstream MCP servers.");
  auth.AddSubcommand(BuildAuthCheck());
  auth.AddSubcommand(BuildAuthLogin());
  return auth;
}

Command McpCommand::BuildAuthLogin() const {
  Command login("login",
                "Sign in to a server: the browser sign-in for mcpOAuth, the stored device token for "
                "oauth2DeviceCode.");
  login.AddOption(mcp_kit::TextOption("--server", "Server name to authenticate.", "server", /*required=*/true));
  login.AddOption(mcp_kit::TextOption(
      "--scope",
      "mcpOAuth: sign in anew for these scopes (space-separated) as well as those granted before, as a server "
      "that refused a call for want of them asks.",
      "scopes"));
  login.SetAction([services = services_](const ParseResult& parsed, InvocationContext& context) {
    // DoAuthLogin sets the code only when it fails, so it must start out as success.
    int exit_code = mcp_kit::kExitOk;
    // `report` is left empty, which sends the progress lines to standard output.
    AuthLoginOptions options;
    options.scope = parsed.Value("--scope");
    // Leaving the option out means an ordinary sign-in, but giving it blank is an error, caught
    // here before any configuration is loaded.
    if (options.scope && common::IsNullOrWhiteSpace(*options.scope)) {
      mcp_kit::WriteError("--scope needs at least one scope.");
      return mcp_kit::kExitFailure;
    }
    const std::optional<std::string> failure = DoAuthLogin(
        services, parsed.Value("--server").value_or(std::string()), exit_code, context.StopToken(), options);
    // DoAuthLogin writes some error lines itself and returns its message as well, so an unknown
    // server, for instance, yields its own line and then this coded one.
    if (failure) mcp_kit::WriteCodedError("AuthRequired", *failure);
    return exit_code;
  });
  return login;
}

}  // namespace drov::cli::commands

#ifndef DROV_INFRASTRUCTURE_MCP_IMPORT_IMPORT_RULES_H_
#define DROV_INFRASTRUCTURE_MCP_IMPORT_IMPORT_RULES_H_

// Rules both import sources apply to an agent's server entries.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/ports/mcp_server_import.h"

namespace drov::infrastructure::mcp::import {

inline constexpr const char* kSelfEntryDetail = "Drov self-entry";
inline constexpr const char* kUrlCredentialsDetail = "url contains credentials that cannot be imported safely";
inline constexpr const char* kArgumentCredentialsDetail =
    "args contain credentials that cannot be imported safely; pass them through env:VAR_NAME instead";

/// True for the command line of Drov's own MCP server, which `drov init`
/// writes into the agents' settings: trimmed, "drov", "drov serve" or
/// "drov serve " and more, letters in any case.
bool IsDrovServeCommand(std::string_view command);

/// True when `url` carries a credential that would be copied in the clear:
/// a user-info part with a password, or a query parameter named (ignoring
/// case) key, apikey, api_key, token, access_token, auth, secret,
/// client_secret, password, sig or signature.
bool UrlCarriesCredentials(std::string_view url);

/// True when a command's arguments hold a credential in the clear: an option
/// named like one (a word token, key, apikey, secret, password, passwd,
/// auth, authorization, credential(s) or bearer, or one ending in token,
/// secret, password or key: "--api-key", "--githubToken") with a value,
/// inline ("--token=…") or as the next argument; a NAME=value or a
/// "Name: value" argument with such a name ("-e", "GITHUB_TOKEN=…";
/// "--header", "X-Api-Key: …"); or anything holding a value shaped like a
/// known key ("sk-…", "Bearer ghp_…"). Options naming where a secret is ("--token-file",
/// "--key-path", "--token-env") or its kind ("--auth-type") and secret
/// references ("env:…", "file:…") are no credentials.
bool ArgumentsCarryCredentials(const std::vector<std::string>& args);

/// True for "env:" or "file:" at the start, letters in any case: a value
/// that is a secret reference rather than a secret.
bool IsSecretReference(std::string_view value);

/// The secret reference a configured value stands for: an "env:" or "file:"
/// reference as written and, where the agent expands it
/// (`expands_braces`), a whole "${NAME}" as "env:NAME"; none for a value
/// that holds text of its own (or "${NAME:-default}" and other forms).
std::optional<std::string> ValueReference(std::string_view value, bool expands_braces);

/// One header an entry sends: its name and the secret reference its value
/// comes from.
struct HeaderReference {
  std::string name;
  std::string value_ref;
};

/// The authentication that sends `headers` beside `bearer_ref` (a bearer
/// token's reference, when the entry has one), or the reason it cannot: a
/// server Drov imports carries one header, or a bearer token. Nothing given:
/// no authentication.
struct HeaderAuth {
  std::optional<domain::mcp::McpAuthConfig> auth;
  std::optional<std::string> refusal;
};
HeaderAuth AuthForHeaders(const std::vector<HeaderReference>& headers, const std::optional<std::string>& bearer_ref);

/// A skipped entry: no server, empty fingerprint, the status and detail.
application::ports::McpImportedConnection SkippedEntry(const std::string& agent, const std::string& scope,
                                                       const std::string& name, const std::string& file,
                                                       application::ports::McpImportCandidateStatus status,
                                                       std::string detail);

/// An importable entry for `server` (named after the entry), with its
/// fingerprint.
application::ports::McpImportedConnection ImportableEntry(const std::string& agent, const std::string& scope,
                                                          const std::string& file,
                                                          domain::mcp::McpServerDefinition server);

/// The one entry a settings file that cannot be read or parsed yields: named
/// by the file's path, the reason (with its line and column when it has
/// them) followed by "; nothing in it was imported".
application::ports::McpImportedConnection UnreadableFileEntry(const std::string& agent, const std::string& scope,
                                                              const std::string& file, std::string message);

}  // namespace drov::infrastructure::mcp::import

#endif  // DROV_INFRASTRUCTURE_MCP_IMPORT_IMPORT_RULES_H_

#ifndef DROV_CLI_COMMANDS_MCP_ADD_OPTIONS_H_
#define DROV_CLI_COMMANDS_MCP_ADD_OPTIONS_H_

// `mcp add`'s options: their declaration, what they give, and the add
// service's request built from them (and from the answers to the questions).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line/command.h"
#include "domain/mcp/mcp_server_add_request.h"

namespace drov::cli::commands {

/// A secret reference with its resolver prefix ("env:", "file:",
/// "drov:dcr:") lower-cased, so the resolver, which reads the prefixes
/// exactly, accepts what the add accepted; any other text unchanged.
std::string NormalizeReferencePrefix(const std::string& reference);

/// The `--scopes` text split at commas, pieces trimmed, empty ones dropped;
/// none for a blank text.
std::optional<std::vector<std::string>> SplitScopes(const std::optional<std::string>& text);

namespace mcp_add {

/// Absent, or nothing but white space.
bool Blank(const std::optional<std::string>& value);

/// Present and equal to `expected` ignoring case.
bool Is(const std::optional<std::string>& value, std::string_view expected);

/// A reference with its prefix normalised (NormalizeReferencePrefix); none
/// stays none.
std::optional<std::string> Reference(const std::optional<std::string>& value);

/// Everything the options and answers give.
struct AddValues {
  std::optional<std::string> name, transport, endpoint, auth;
  std::optional<std::string> token_ref, header_name, value_ref, username_ref, password_ref, token_url,
      client_id_ref, client_secret_ref, scopes, auth_url, client_id, client_cert_ref, client_key_ref;
  bool in_query_string = false;
  std::optional<std::string> ca_cert_path, client_cert_path, client_key_path;
  std::optional<int32_t> connect_timeout, request_timeout;
  bool replace = false, dry_run = false, login = false, interactive = false, no_probe = false, no_browser = false,
       non_interactive = false, json = false;

  bool AnyAuthDetail() const {
    for (const auto* value : {&token_ref, &header_name, &value_ref, &username_ref, &password_ref, &token_url,
                              &client_id_ref, &client_secret_ref, &scopes, &auth_url, &client_id, &client_cert_ref,
                              &client_key_ref}) {
      if (!Blank(*value)) return true;
    }
    return in_query_string;
  }
};

/// Declares the name argument and every option on `add`.
void DeclareOptions(Command& add);

/// What the parsed argument and options give.
AddValues ReadOptions(const ParseResult& parsed);

/// The add service's request; `sign_in_available` lets a dry run probe, so
/// that it can say a sign-in would follow.
domain::mcp::McpServerAddRequest BuildRequest(const AddValues& v, bool sign_in_available);

}  // namespace mcp_add
}  // namespace drov::cli::commands

#endif  // DROV_CLI_COMMANDS_MCP_ADD_OPTIONS_H_

/*
 * Tests server entries read from agents' settings for secrets in the clear and builds the
 * connection records that report each entry. The argument check cuts names into words, matches
 * these against lists and counts a value only when it is no env: or file: reference; the URL check
 * looks at the user-info part and at query parameter names. Two more functions turn a configured
 * value into a reference and choose the single authentication a server can carry. The builders at
 * the end fill in a skipped record with status and detail, or an importable one with a
 * fingerprint. No function here keeps state between calls.
 */
#include "infrastructure/mcp/import/import_rules.h"

#include <array>

#include "application/services/mcp_server_import_service.h"
#include "common/text.h"
#include "infrastructure/mcp/http/url_credentials.h"

namespace drov::infrastructure::mcp::import {
namespace {

using application::ports::McpImportCandidateStatus;
using application::ports::McpImportedConnection;

// These must equal a whole word of the name. As an ending, "pat" would also catch "compat", so
// moving a word to the list below widens the match.
constexpr std::array<std::string_view, 12> kCredentialWords = {
    "token", "key", "apikey", "secret", "password", "passwd", "auth", "authorization", "credential",
    "credentials", "bearer", "pat"};
constexpr std::array<std::string_view, 4> kCredentialEndings = {"token", "secret", "password", "key"};
// Words that make an option name say where a secret is or what kind it is,
// not hold the secret itself ("--token-file", "--auth-type").
constexpr std::array<std::string_view, 10> kReferenceWords = {"file", "path", "env",    "var",    "dir",
                                                              "type", "mode", "method", "scheme", "url"};

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The words of a name: split at anything but letters and digits, and where a
// lower-case letter meets an upper-case one ("githubToken"); lower-cased.
std::vector<std::string> NameWords(std::string_view name) {
  // Begins with one empty word so that back() is valid from the start. A new word is opened only
  // once the last one holds something, so "--api-key" gives just "api" and "key". "APIKey" stays
  // the single word "apikey", because no lower-case letter stands before its "K".
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (!IsAsciiAlnum(c)) {
      if (!words.back().empty()) words.emplace_back();
      continue;
    }
    const bool camel_break = i > 0 && c >= 'A' && c <= 'Z' && name[i - 1] >= 'a' && name[i - 1] <= 'z';
    if (camel_break && !words.back().empty()) words.emplace_back();
    words.back().push_back(common::ToLowerAscii(c));
  }
  // A name that is empty or ends in a separator leaves an empty last word, which must not reach
  // the comparisons.
  if (words.back().empty()) words.pop_back();
  return words;
}

bool IsCredentialName(std::string_view name) {
  bool credential = false;
  for (const std::string& word : NameWords(name)) {
    for (std::string_view reference : kReferenceWords) {
      // One reference word settles the answer wherever it stands: in "--token-file" the word
      // "token" has already set the flag, and "file" still returns false. For this reason the loop
      // cannot stop at the first credential word.
      if (word == reference) return false;
    }
    for (std::string_view listed : kCredentialWords) credential = credential || word == listed;
    for (std::string_view ending : kCredentialEndings) credential = credential || word.ends_with(ending);
  }
  return credential;
}

// A value that is there and is no reference to a secret kept elsewhere.
bool IsRawValue(std::string_view value) {
  // Trimmed first, so the value part of "Authorization: env:TOKEN", which starts with a blank, is
  // still seen as a reference.
  value = common::Trim(value);
  return !value.empty() && !IsSecretReference(value);
}

bool IsKeyCharacter(char c) { return IsAsciiAlnum(c) || c == '-' || c == '_'; }

// Whether some run of letters, digits, "-" and "_" in `text` is shaped like
// a known key: "x-key:sk-…", "Bearer ghp_…", "TOKEN=glpat-…".
bool HoldsKnownKey(std::string_view text) {
  std::size_t start = 0;
  // Goes one step past the last character so that a run ending the text is tested as well: "Bearer
  // ghp_x" tests "Bearer" at the blank and "ghp_x" at i == size().
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && IsKeyCharacter(text[i])) continue;
    if (i > start && http::LooksLikeKnownKey(text.substr(start, i - start))) return true;
    start = i + 1;
  }
  return false;
}

// "NAME<separator>value" with a credential's name and a raw value.
bool IsCredentialPair(std::string_view text, char separator) {
  const std::size_t at = text.find(separator);
  return at != std::string_view::npos && IsCredentialName(text.substr(0, at)) && IsRawValue(text.substr(at + 1));
}

}  // namespace

bool IsDrovServeCommand(std::string_view command) {
  const std::string_view trimmed = common::Trim(command);
  // The blank after "serve" in the prefix keeps "drov server" from matching; since trimming
  // removes a blank at the end, the bare "drov serve" needs its own comparison.
  return common::EqualsIgnoreCase(trimmed, "drov") || common::EqualsIgnoreCase(trimmed, "drov serve") ||
         common::StartsWithIgnoreCase(trimmed, "drov serve ");
}

bool UrlCarriesCredentials(std::string_view url) {
  const std::size_t fragment = url.find('#');
  // The fragment goes first, so an "@" or "?" inside it plays no part below. Without a "#", find
  // gives npos and substr keeps the whole url.
  url = url.substr(0, fragment);
  const std::size_t scheme_end = url.find("://");
  if (scheme_end != std::string_view::npos) {
    std::string_view authority = url.substr(scheme_end + 3);
    authority = authority.substr(0, authority.find_first_of("/?"));
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos && authority.substr(0, at).find(':') != std::string_view::npos) return true;
  }
  const std::size_t question = url.find('?');
  if (question == std::string_view::npos) return false;
  std::string_view query = url.substr(question + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    if (http::IsCredentialParameter(part.substr(0, part.find('=')))) return true;
    // Needed to end the loop: npos + 1 wraps to 0, so remove_prefix would take nothing away and
    // the same part would be read forever.
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return false;
}

bool ArgumentsCarryCredentials(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Comes before the tests by name, so a value shaped like a known key is found under an option
    // of any name, or under none.
    if (HoldsKnownKey(arg)) return true;
    if (!arg.starts_with('-')) {
      // NAME=value as handed to "-e" or "--env"; "Name: value" as a header.
      if (IsCredentialPair(arg, '=') || IsCredentialPair(arg, ':')) return true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    // Without "=" the whole argument is the name, and the value is looked for in the next
    // argument, unless that starts with "-" and so is an option itself. "--token", "abc" is a
    // credential; "--token", "--verbose" is not.
    if (!IsCredentialName(arg.substr(0, equals))) continue;
    if (equals != std::string_view::npos) {
      if (IsRawValue(arg.substr(equals + 1))) return true;
    } else if (i + 1 < args.size() && !args[i + 1].starts_with('-') && IsRawValue(args[i + 1])) {
      return true;
    }
  }
  return false;
}

bool IsSecretReference(std::string_view value) {
  return common::StartsWithIgnoreCase(value, "env:") || common::StartsWithIgnoreCase(value, "file:");
}

std::optional<std::string> ValueReference(std::string_view value, bool expands_braces) {
  if (IsSecretReference(value)) return std::string(value);
  if (!expands_braces || !value.starts_with("${") || !value.ends_with("}")) return std::nullopt;
  // Drops the two opening characters and the closing brace: "${HOME}" has 7, so 4 are kept from
  // index 2. The tests above ensure at least 3 characters, so the subtraction cannot wrap; "${}"
  // leaves an empty name and gives no reference.
  const std::string_view name = value.substr(2, value.size() - 3);
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return std::nullopt;
  for (char c : name) {
    if (!IsAsciiAlnum(c) && c != '_') return std::nullopt;
  }
  return "env:" + std::string(name);
}

HeaderAuth AuthForHeaders(const std::vector<HeaderReference>& headers, const std::optional<std::string>& bearer_ref) {
  // Past the count check at most one credential is left, so the order of the branches below loses
  // nothing. One header beside a bearer token makes 2 and is refused. Either auth or refusal is
  // set, never both; an entry without headers gets an explicit NoneAuthConfig, so an empty auth
  // means refused.
  const std::size_t count = headers.size() + (bearer_ref ? 1 : 0);
  if (count > 1) {
    return {std::nullopt, std::to_string(count) +
                              " headers (a bearer token counted): an imported server carries one header"};
  }
  if (bearer_ref) return {domain::mcp::BearerAuthConfig{*bearer_ref}, std::nullopt};
  if (!headers.empty()) {
    return {domain::mcp::ApiKeyAuthConfig{headers[0].name, headers[0].value_ref, false}, std::nullopt};
  }
  return {domain::mcp::NoneAuthConfig{}, std::nullopt};
}

McpImportedConnection SkippedEntry(const std::string& agent, const std::string& scope, const std::string& name,
                                   const std::string& file, McpImportCandidateStatus status, std::string detail) {
  McpImportedConnection connection;
  connection.source_agent = agent;
  connection.source_scope = scope;
  connection.source_name = name;
  connection.status = status;
  connection.detail = std::move(detail);
  connection.source_file = file;
  return connection;
}

McpImportedConnection ImportableEntry(const std::string& agent, const std::string& scope, const std::string& file,
                                      domain::mcp::McpServerDefinition server) {
  McpImportedConnection connection;
  connection.source_agent = agent;
  connection.source_scope = scope;
  connection.source_name = server.name;
  // The name and the fingerprint must be taken before the next statement moves server away.
  connection.fingerprint = application::services::McpServerImportService::ComputeFingerprint(server);
  connection.server = std::move(server);
  connection.status = McpImportCandidateStatus::kImportable;
  connection.source_file = file;
  return connection;
}

McpImportedConnection UnreadableFileEntry(const std::string& agent, const std::string& scope,
                                          const std::string& file, std::string message) {
  // Named by the file, so the user knows which one to mend.
  return SkippedEntry(agent, scope, file, file, McpImportCandidateStatus::kParseError,
                      std::move(message) + "; nothing in it was imported");
}

}  // namespace drov::infrastructure::mcp::import

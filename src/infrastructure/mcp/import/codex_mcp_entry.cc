#include "infrastructure/mcp/import/codex_mcp_entry.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "common/number_format.h"
#include "common/text.h"
#include "infrastructure/hooks/toml_section_helper.h"
#include "infrastructure/mcp/import/import_rules.h"
#include "infrastructure/mcp/import/toml_values.h"

namespace drov::infrastructure::mcp::import {
namespace {

namespace dm = domain::mcp;
using application::ports::McpImportCandidateStatus;

constexpr const char* kAgent = "codex";

struct CodexKeys {
  std::optional<std::string> command;
  std::optional<std::string> args;  // the inline array's text
  std::optional<std::string> url;
  std::optional<std::string> endpoint;
  std::optional<std::string> bearer_token;
  std::optional<std::string> bearer_token_env_var;
  // Values as written; Codex passes them on as they stand.
  TomlStringTable env;
  TomlStringTable http_headers;
  // Variable names: Codex reads the value from its own environment.
  std::vector<std::string> env_vars;
  TomlStringTable env_http_headers;
  std::optional<std::string> enabled;
  std::optional<std::string> startup_timeout_sec;
  std::optional<std::string> startup_timeout_ms;
  std::optional<std::string> tool_timeout_sec;
  // Keys and sub-tables Drov has no place for, in file order, each once.
  std::vector<std::string> not_carried;
};

void NotCarried(CodexKeys& keys, const std::string& what) {
  if (std::find(keys.not_carried.begin(), keys.not_carried.end(), what) == keys.not_carried.end()) {
    keys.not_carried.push_back(what);
  }
}

/// A time-out of `value` `unit`s (1 for seconds, 1000 for milliseconds) as
/// whole seconds, rounded up so that Drov never gives up sooner than Codex;
/// none when it is no positive number.
std::optional<common::Ticks> TimeoutOf(const std::string& value, double unit) {
  const std::optional<double> number = common::ParseDouble(value);
  if (!number || !(*number > 0) || *number / unit > 24 * 3600.0) return std::nullopt;
  // Rounded up by hand: a maths function would load libm at every start.
  const double seconds = *number / unit;
  auto whole = static_cast<int64_t>(seconds);
  if (static_cast<double>(whole) < seconds) ++whole;
  return std::chrono::seconds(whole);
}

// The tables an entry may hold, inline ("env = { … }") or as a sub-table
// ("[mcp_servers.<name>.env]"); none for any other key.
TomlStringTable* TableFor(CodexKeys& keys, std::string_view key) {
  if (key == "env") return &keys.env;
  if (key == "http_headers") return &keys.http_headers;
  if (key == "env_http_headers") return &keys.env_http_headers;
  return nullptr;
}

application::ports::McpImportedConnection Skip(const std::string& name, const std::string& scope,
                                               const std::string& file, McpImportCandidateStatus status,
                                               std::string detail) {
  return SkippedEntry(kAgent, scope, name, file, status, std::move(detail));
}

}  // namespace

application::ports::McpImportedConnection ParseCodexEntry(const std::string& name, const std::string& scope,
                                                          const std::string& file,
                                                          const std::vector<std::string>& lines) {
  CodexKeys keys;
  // Where the lines go: the entry's own keys, one of its tables, or a
  // sub-table of no concern to the import (tool settings, OAuth scopes).
  TomlStringTable* table = nullptr;
  bool in_entry = true;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string_view line = common::Trim(lines[index]);
    if (line.empty() || line.starts_with('#')) continue;
    if (line.starts_with('[')) {
      const std::optional<std::string> path = hooks::TomlSectionHelper::TryParseHeaderPath(lines[index]);
      const std::string own = "mcp_servers." + name + ".";
      in_entry = false;
      table = path && common::StartsWithIgnoreCase(*path, own) ? TableFor(keys, path->substr(own.size())) : nullptr;
      if (table == nullptr && path && common::StartsWithIgnoreCase(*path, own)) {
        const std::string sub = path->substr(own.size());
        NotCarried(keys, sub.substr(0, sub.find('.')));
      }
      continue;
    }
    const auto pair = TomlKeyValue(StripTomlComment(line));
    if (!pair) continue;
    if (!in_entry) {
      if (table != nullptr) table->emplace_back(pair->first, TomlStringValue(pair->second));
      continue;
    }
    const std::string key = common::ToLowerInvariant(pair->first);
    const std::string_view value = pair->second;
    if (TomlStringTable* inline_table = TableFor(keys, key)) {
      std::optional<TomlStringTable> members = TomlInlineTable(value);
      if (!members) return Skip(name, scope, file, McpImportCandidateStatus::kParseError, key + " is not a TOML table");
      inline_table->insert(inline_table->end(), members->begin(), members->end());
    } else if (key == "command") {
      keys.command = TomlStringValue(value);
    } else if (key == "args" || key == "env_vars") {
      // An array may run over several lines (valid TOML): its lines are
      // joined, each without its comment, up to the one that closes it.
      std::string array(value);
      while (array.starts_with('[') && !array.ends_with(']') && index + 1 < lines.size()) {
        array += ' ';
        array += common::Trim(StripTomlComment(common::Trim(lines[++index])));
      }
      if (!array.starts_with('[') || !array.ends_with(']')) {
        return Skip(name, scope, file, McpImportCandidateStatus::kParseError, key + " is not a TOML array");
      }
      if (key == "args") {
        keys.args = std::move(array);
      } else {
        keys.env_vars = TomlInlineArray(array);
      }
    } else if (key == "url") {
      keys.url = TomlStringValue(value);
    } else if (key == "endpoint") {
      keys.endpoint = TomlStringValue(value);
    } else if (key == "bearer_token") {
      keys.bearer_token = TomlStringValue(value);
    } else if (key == "bearer_token_env_var") {
      keys.bearer_token_env_var = TomlStringValue(value);
    } else if (key == "enabled") {
      keys.enabled = TomlStringValue(value);
    } else if (key == "startup_timeout_sec") {
      keys.startup_timeout_sec = TomlStringValue(value);
    } else if (key == "startup_timeout_ms") {
      keys.startup_timeout_ms = TomlStringValue(value);
    } else if (key == "tool_timeout_sec") {
      keys.tool_timeout_sec = TomlStringValue(value);
    } else {
      // cwd, enabled_tools, disabled_tools and whatever Codex adds next.
      NotCarried(keys, key);
    }
  }

  // The user switched it off: importing it would switch it on.
  if (keys.enabled && common::EqualsIgnoreCase(common::Trim(*keys.enabled), "false")) {
    return Skip(name, scope, file, McpImportCandidateStatus::kSkippedUnsupported,
                "switched off in Codex (enabled = false)");
  }

  if (common::EqualsIgnoreCase(name, "drov")) {
    return Skip(name, scope, file, McpImportCandidateStatus::kSkippedSelf, kSelfEntryDetail);
  }
  if (keys.command && IsDrovServeCommand(*keys.command)) {
    return Skip(name, scope, file, McpImportCandidateStatus::kSkippedSelf, kSelfEntryDetail);
  }

  dm::McpServerDefinition server;
  server.name = name;
  const bool stdio = keys.command.has_value();
  if (stdio) {
    std::string endpoint = *keys.command;
    if (keys.args) {
      const std::vector<std::string> args = TomlInlineArray(*keys.args);
      if (ArgumentsCarryCredentials(args)) {
        return Skip(name, scope, file, McpImportCandidateStatus::kSkippedUnsafeSecret, kArgumentCredentialsDetail);
      }
      if (!args.empty()) endpoint += " " + JoinCommandWords(args);
    }
    server.transport = {dm::McpTransportKind::kStdio, std::string(common::Trim(endpoint))};
  } else {
    const std::string endpoint = keys.url ? *keys.url : keys.endpoint.value_or("");
    if (common::IsNullOrWhiteSpace(endpoint)) {
      return Skip(name, scope, file, McpImportCandidateStatus::kSkippedIncomplete, "no command or url/endpoint found");
    }
    if (UrlCarriesCredentials(endpoint)) {
      return Skip(name, scope, file, McpImportCandidateStatus::kSkippedUnsafeSecret, kUrlCredentialsDetail);
    }
    server.transport = {dm::McpTransportKind::kHttpAutoDetect, endpoint};
  }

  // The environment goes to a stdio server, headers to a remote one; either
  // is imported only as references, never as the values themselves.
  if (!stdio && (!keys.env.empty() || !keys.env_vars.empty())) {
    return Skip(name, scope, file, McpImportCandidateStatus::kSkippedUnsupported,
                "env is set for a remote server, which Drov does not start");
  }
  if (stdio && (!keys.http_headers.empty() || !keys.env_http_headers.empty())) {
    return Skip(name, scope, file, McpImportCandidateStatus::kSkippedUnsupported,
                "http_headers are set for a stdio server");
  }
  for (const auto& [variable, value] : keys.env) {
    // An empty value holds no secret; Codex expands no "${NAME}".
    std::optional<std::string> reference = value.empty() ? std::optional<std::string>("") : ValueReference(value, false);
    if (!reference) {
      return Skip(name, scope, file, McpImportCandidateStatus::kSkippedUnsafeSecret,
                  "env holds raw values that cannot be imported safely; use env:VAR_NAME or file:/path references "
                  "or env_vars");
    }
    server.env.emplace_back(variable, std::move(*reference));
  }
  for (const std::string& variable : keys.env_vars) server.env.emplace_back(variable, "env:" + variable);

  std::vector<HeaderReference> headers;
  for (const auto& [header, value] : keys.http_headers) {
    std::optional<std::string> reference = ValueReference(value, false);
    if (!reference) {
      return Skip(name, scope, file, McpImportCandidateStatus::kSkippedUnsafeSecret,
                  "http_headers hold raw values that cannot be imported safely; use env_http_headers");
    }
    headers.push_back({header, std::move(*reference)});
  }
  for (const auto& [header, variable] : keys.env_http_headers) headers.push_back({header, "env:" + variable});

  std::optional<std::string> bearer;
  if (keys.bearer_token && !common::IsNullOrWhiteSpace(*keys.bearer_token)) {
    if (!IsSecretReference(*keys.bearer_token)) {
      return Skip(name, scope, file, McpImportCandidateStatus::kSkippedUnsupported,
                  "bearer_token contains a raw secret; use env:VAR_NAME or file:/path/to/file instead");
    }
    bearer = *keys.bearer_token;
  } else if (keys.bearer_token_env_var && !common::IsNullOrWhiteSpace(*keys.bearer_token_env_var)) {
    bearer = "env:" + *keys.bearer_token_env_var;
  }
  HeaderAuth auth = AuthForHeaders(headers, bearer);
  if (!auth.auth) return Skip(name, scope, file, McpImportCandidateStatus::kSkippedUnsupported, *auth.refusal);
  server.auth = std::move(*auth.auth);

  // Codex's start-up and tool time-outs are Drov's connect and request ones.
  const std::optional<std::string> startup =
      keys.startup_timeout_sec ? keys.startup_timeout_sec : keys.startup_timeout_ms;
  if (startup) {
    server.connect_timeout = TimeoutOf(*startup, keys.startup_timeout_sec ? 1 : 1000);
    if (!server.connect_timeout)
      NotCarried(keys, keys.startup_timeout_sec ? "startup_timeout_sec" : "startup_timeout_ms");
  }
  if (keys.tool_timeout_sec) {
    server.request_timeout = TimeoutOf(*keys.tool_timeout_sec, 1);
    if (!server.request_timeout) NotCarried(keys, "tool_timeout_sec");
  }
  application::ports::McpImportedConnection imported =
      ImportableEntry(kAgent, scope, file, std::move(server));
  if (!keys.not_carried.empty())
    imported.detail = "not carried: " + common::Join(keys.not_carried, ", ");
  return imported;
}

}  // namespace drov::infrastructure::mcp::import

#include "infrastructure/mcp/import/claude_mcp_connection_import_source.h"

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

#include "common/cancellation.h"
#include "common/json_node.h"
#include "common/text.h"
#include "infrastructure/hooks/config_file.h"
#include "infrastructure/mcp/import/claude_mcp_entry.h"
#include "infrastructure/mcp/import/import_rules.h"
#include "infrastructure/system/private_file.h"

namespace drov::infrastructure::mcp::import {
namespace {

namespace fs = std::filesystem;
using application::ports::McpImportedConnection;
using application::ports::McpImportScope;
using common::JsonNode;

// ~/.claude.json holds Claude Code's whole state, project history included.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024 * 1024;

[[noreturn]] void Refuse(const std::string& what) { throw std::runtime_error(what); }

// The last member whose name equals `name` ignoring case, or null.
const JsonNode* MemberIgnoringCase(const JsonNode& object, std::string_view name) {
  const JsonNode* found = nullptr;
  for (const common::JsonMember& member : object.members()) {
    if (common::EqualsIgnoreCase(member.name, name)) found = &member.value;
  }
  return found;
}

std::optional<std::string> Text(const JsonNode& entry, std::string_view name, const std::string& where) {
  const JsonNode* value = MemberIgnoringCase(entry, name);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) Refuse("The JSON value at " + where + "." + std::string(name) + " must be a string.");
  return value->text();
}

// An object of strings (a null member counts as ""), or none when absent.
std::optional<std::vector<std::pair<std::string, std::string>>> StringMap(const JsonNode& entry, std::string_view name,
                                                                         const std::string& where) {
  const JsonNode* map = MemberIgnoringCase(entry, name);
  if (map == nullptr || map->is_null()) return std::nullopt;
  const std::string refusal = "The JSON value at " + where + "." + std::string(name) + " must be an object of strings.";
  if (!map->is_object()) Refuse(refusal);
  std::vector<std::pair<std::string, std::string>> members;
  for (const common::JsonMember& member : map->members()) {
    if (member.value.is_null()) {
      members.emplace_back(member.name, "");
    } else if (member.value.is_string()) {
      members.emplace_back(member.name, member.value.text());
    } else {
      Refuse(refusal);
    }
  }
  return members;
}

ClaudeMcpServerEntry ReadEntry(const JsonNode& value, const std::string& where) {
  if (!value.is_object()) Refuse("The JSON value at " + where + " must be an object.");
  ClaudeMcpServerEntry entry;
  entry.type = Text(value, "type", where);
  entry.command = Text(value, "command", where);
  entry.url = Text(value, "url", where);
  entry.endpoint = Text(value, "endpoint", where);
  if (const JsonNode* args = MemberIgnoringCase(value, "args"); args != nullptr && !args->is_null()) {
    if (!args->is_array()) Refuse("The JSON value at " + where + ".args must be an array of strings.");
    entry.args.emplace();
    for (const JsonNode& arg : args->elements()) {
      if (!arg.is_string()) Refuse("The JSON value at " + where + ".args must be an array of strings.");
      entry.args->push_back(arg.text());
    }
  }
  entry.env = StringMap(value, "env", where);
  entry.headers = StringMap(value, "headers", where);
  return entry;
}

// The entries of one "mcpServers" object (absent or null: none). Throws for
// a value that is not of the settings' shape.
std::vector<std::pair<std::string, ClaudeMcpServerEntry>> ReadServers(const JsonNode* servers,
                                                                      const std::string& where) {
  std::vector<std::pair<std::string, ClaudeMcpServerEntry>> entries;
  if (servers == nullptr || servers->is_null()) return entries;
  if (!servers->is_object()) Refuse("The JSON value at " + where + " must be an object.");
  for (const common::JsonMember& member : servers->members()) {
    if (member.value.is_null()) continue;
    entries.emplace_back(member.name, ReadEntry(member.value, where + "." + member.name));
  }
  return entries;
}

/// The parsed settings file, or none when it does not exist. Throws when
/// it cannot be read or parsed.
std::optional<JsonNode> ReadSettings(const fs::path& path, std::stop_token stop) {
  common::ThrowIfCancellationRequested(stop);
  std::optional<std::string> text = system::ReadBoundedFile(path, kMaxSettingsBytes);
  if (!text) return std::nullopt;
  if (text->starts_with("\xEF\xBB\xBF")) text->erase(0, 3);
  return hooks::ParseJsonSettings(path.string(), *text);
}

void AddFile(const fs::path& path, const std::string& scope, std::stop_token stop,
             const std::function<std::vector<std::pair<std::string, ClaudeMcpServerEntry>>(const JsonNode&)>& lists,
             std::vector<McpImportedConnection>& out) {
  const std::string file = path.string();
  std::vector<std::pair<std::string, ClaudeMcpServerEntry>> entries;
  try {
    std::optional<JsonNode> root = ReadSettings(path, stop);
    if (!root) return;
    entries = lists(*root);
  } catch (const std::exception& failure) {
    out.push_back(UnreadableFileEntry("claude", scope, file, failure.what()));
    return;
  }
  for (const auto& [name, entry] : entries) out.push_back(ClassifyClaudeEntry(name, scope, file, entry));
}

std::vector<std::pair<std::string, ClaudeMcpServerEntry>> TopLevelServers(const JsonNode& root) {
  return ReadServers(MemberIgnoringCase(root, "mcpServers"), "$.mcpServers");
}

// How a project root is spelled as a key of ".claude.json" "projects".
std::string ProjectKey(const fs::path& root) {
  std::string key = fs::absolute(root).lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

std::vector<McpImportedConnection> ClaudeMcpConnectionImportSource::Discover(
    const application::ports::McpImportDiscoveryRequest& request, std::stop_token stop) const {
  std::vector<McpImportedConnection> out;
  const bool has_root = request.project_root && !common::IsNullOrWhiteSpace(*request.project_root);
  if (request.scope == McpImportScope::kGlobal || request.scope == McpImportScope::kAll) {
    AddFile(claude_home_ / "settings.json", "global", stop, TopLevelServers, out);
    const std::string project = ProjectKey(has_root ? fs::path(*request.project_root) : current_directory_);
    AddFile(user_home_ / ".claude.json", "global", stop, [&](const JsonNode& root) {
      auto entries = TopLevelServers(root);
      const JsonNode* projects = root.Find("projects");
      const JsonNode* mine = projects != nullptr && projects->is_object() ? projects->Find(project) : nullptr;
      if (mine != nullptr && mine->is_object()) {
        auto more = ReadServers(MemberIgnoringCase(*mine, "mcpServers"), "$.projects[" + project + "].mcpServers");
        entries.insert(entries.end(), more.begin(), more.end());
      }
      return entries;
    }, out);
  }
  if ((request.scope == McpImportScope::kProject || request.scope == McpImportScope::kAll) && has_root) {
    const fs::path root(*request.project_root);
    AddFile(root / ".claude" / "settings.local.json", "project", stop, TopLevelServers, out);
    AddFile(root / ".mcp.json", "project", stop, TopLevelServers, out);
  }
  return out;
}

}  // namespace drov::infrastructure::mcp::import

#include "infrastructure/mcp/import/codex_mcp_connection_import_source.h"

#include <exception>
#include <optional>

#include "common/cancellation.h"
#include "common/text.h"
#include "infrastructure/hooks/config_file.h"
#include "infrastructure/hooks/toml_section_helper.h"
#include "infrastructure/mcp/import/codex_mcp_entry.h"
#include "infrastructure/mcp/import/import_rules.h"
#include "infrastructure/mcp/import/toml_document_check.h"
#include "infrastructure/system/private_file.h"

namespace drov::infrastructure::mcp::import {
namespace {

namespace fs = std::filesystem;
using application::ports::McpImportedConnection;
using application::ports::McpImportScope;

constexpr std::string_view kTablePrefix = "mcp_servers.";
constexpr std::size_t kMaxConfigBytes = 16 * 1024 * 1024;

void AddFile(const fs::path& path, const std::string& scope, std::stop_token stop,
             std::vector<McpImportedConnection>& out) {
  std::optional<std::string> text;
  try {
    common::ThrowIfCancellationRequested(stop);
    text = system::ReadBoundedFile(path, kMaxConfigBytes);
  } catch (const std::exception& failure) {
    out.push_back(UnreadableFileEntry("codex", scope, path.string(), failure.what()));
    return;
  }
  if (!text) return;
  std::vector<McpImportedConnection> found = CodexMcpConnectionImportSource::ParseFile(*text, scope, path.string());
  out.insert(out.end(), found.begin(), found.end());
}

}  // namespace

std::vector<McpImportedConnection> CodexMcpConnectionImportSource::ParseFile(const std::string& text,
                                                                             const std::string& scope,
                                                                             const std::string& file) {
  // Codex refuses a file that is not TOML: so is every entry of it here,
  // rather than read line by line what Codex never would.
  if (const std::optional<TomlSyntaxError> fault = CheckTomlDocument(text)) {
    return {UnreadableFileEntry("codex", scope, file,
                                "not valid TOML at line " + std::to_string(fault->line) +
                                    ", column " + std::to_string(fault->column) + ": " +
                                    fault->message)};
  }
  const std::vector<std::string> lines = hooks::SplitLinesAtAnyBreak(text);
  std::vector<McpImportedConnection> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<std::string> path = hooks::TomlSectionHelper::TryParseHeaderPath(lines[i]);
    if (!path || !common::StartsWithIgnoreCase(*path, kTablePrefix)) continue;
    const std::string name = path->substr(kTablePrefix.size());
    if (common::IsNullOrWhiteSpace(name) || name.find('.') != std::string::npos) continue;
    const int end = hooks::TomlSectionHelper::FindNextNonDescendantSection(lines, i + 1, *path);
    const std::vector<std::string> body(lines.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                        end < 0 ? lines.end() : lines.begin() + end);
    out.push_back(ParseCodexEntry(name, scope, file, body));
  }
  return out;
}

std::vector<McpImportedConnection> CodexMcpConnectionImportSource::Discover(
    const application::ports::McpImportDiscoveryRequest& request, std::stop_token stop) const {
  std::vector<McpImportedConnection> out;
  if (request.scope == McpImportScope::kGlobal || request.scope == McpImportScope::kAll) {
    AddFile(global_config_, "global", stop, out);
  }
  if ((request.scope == McpImportScope::kProject || request.scope == McpImportScope::kAll) &&
      request.project_root && !common::IsNullOrWhiteSpace(*request.project_root)) {
    AddFile(fs::path(*request.project_root) / ".codex" / "config.toml", "project", stop, out);
  }
  return out;
}

}  // namespace drov::infrastructure::mcp::import

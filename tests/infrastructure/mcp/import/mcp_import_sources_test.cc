#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "infrastructure/mcp/import/claude_mcp_connection_import_source.h"
#include "infrastructure/mcp/import/codex_mcp_connection_import_source.h"
#include "test_support.h"

namespace drov::infrastructure::mcp::import {
namespace {

namespace fs = std::filesystem;
using application::ports::McpImportCandidateStatus;
using application::ports::McpImportedConnection;
using application::ports::McpImportScope;

// "<scope> <name> <status>[ <endpoint or detail>]"
std::vector<std::string> Lines(const std::vector<McpImportedConnection>& connections) {
  std::vector<std::string> lines;
  for (const McpImportedConnection& c : connections) {
    std::string line = c.source_scope + " " + c.source_name + " " + std::to_string(static_cast<int>(c.status));
    if (c.server) {
      line += " " + c.server->transport.endpoint.value_or("");
    } else if (c.detail) {
      line += " " + *c.detail;
    }
    lines.push_back(line);
  }
  return lines;
}

TEST(CodexImportSourceTest, TablesAgreeWithTomllib) {
  const std::string text = testing::ReadFile(testing::Fixture("mcp/import/codex-config.toml"));
  const auto connections = CodexMcpConnectionImportSource::ParseFile(text, "global", "config.toml");
  EXPECT_EQ(Lines(connections),
            (std::vector<std::string>{
                "global docs 0 npx -y docs-server --flag=a,b", "global search 0 https://search.example.com/mcp",
                "global leaky 4 bearer_token contains a raw secret; use env:VAR_NAME or file:/path/to/file instead",
                "global drov 1 Drov self-entry",
                "global filesystem 0 npx -y @modelcontextprotocol/server-filesystem '/tmp/shared dir'"}));

  // tomllib reads the same file: a stdio endpoint is the command and its
  // arguments joined by single spaces, or, where an argument holds a blank,
  // a line that a shell splits back into exactly those words.
  nlohmann::json ours = nlohmann::json::object();
  for (const McpImportedConnection& c : connections) {
    if (c.server && c.server->transport.kind == domain::mcp::McpTransportKind::kStdio) {
      ours[c.source_name] = *c.server->transport.endpoint;
    }
  }
  testing::TempDir temp;
  const fs::path toml = temp.Write("config.toml", text);
  testing::RunSpec spec;
  spec.argv = {"python3", "-c", R"PY(
import json, shlex, sys, tomllib
ours = json.loads(sys.stdin.read())
servers = tomllib.load(open(sys.argv[1], "rb"))["mcp_servers"]
for name, endpoint in ours.items():
    words = [servers[name]["command"]] + servers[name].get("args", [])
    if any(" " in w for w in words):
        assert shlex.split(endpoint) == words, (name, endpoint, words)
    else:
        assert endpoint == " ".join(words), (name, endpoint, words)
print(len(ours))
)PY",
               toml.string()};
  spec.stdin_text = ours.dump();
  testing::ProcessRun judged = testing::RunProcess(spec);
  EXPECT_EQ(judged.exit_code, 0) << judged.err;
  EXPECT_EQ(judged.out, "2\n");
}

TEST(CodexImportSourceTest, ScopesAndUnreadableFiles) {
  testing::TempDir temp;
  temp.Write("home/.codex/config.toml", "[mcp_servers.g]\nurl = \"https://g\"\n[mcp_servers]\nx = 1\n");
  temp.Write("repo/.codex/config.toml", "[mcp_servers.p]\ncommand = \"npx\"\nargs = [\n  \"p\"\n]\n");
  CodexMcpConnectionImportSource source(temp.path() / "home" / ".codex" / "config.toml");
  const std::string repo = (temp.path() / "repo").string();
  EXPECT_EQ(Lines(source.Discover({McpImportScope::kGlobal, repo}, {})),
            std::vector<std::string>{"global g 0 https://g"});
  EXPECT_EQ(Lines(source.Discover({McpImportScope::kProject, repo}, {})),
            std::vector<std::string>{"project p 0 npx p"});
  EXPECT_TRUE(source.Discover({McpImportScope::kProject, "  "}, {}).empty());
  EXPECT_EQ(source.Discover({McpImportScope::kAll, repo}, {}).size(), 2u);

  fs::create_directories(temp.path() / "dir" / ".codex" / "config.toml");
  const auto unreadable = source.Discover({McpImportScope::kProject, (temp.path() / "dir").string()}, {});
  ASSERT_EQ(unreadable.size(), 1u);
  EXPECT_EQ(unreadable[0].source_name, (temp.path() / "dir" / ".codex" / "config.toml").string());
  EXPECT_EQ(unreadable[0].status, McpImportCandidateStatus::kParseError);
}

class ClaudeImportSourceTest : public ::testing::Test {
 protected:
  ClaudeMcpConnectionImportSource Source() const {
    return ClaudeMcpConnectionImportSource(temp_.path() / "home" / ".claude", temp_.path() / "home",
                                           temp_.path() / "elsewhere");
  }
  std::string Repo() const { return (temp_.path() / "repo").string(); }
  testing::TempDir temp_;
};

TEST_F(ClaudeImportSourceTest, GlobalFilesInOrder) {
  temp_.Write("home/.claude/settings.json", testing::ReadFile(testing::Fixture("mcp/import/claude-settings.json")));
  temp_.Write("home/.claude.json",
              nlohmann::json{{"numStartups", 3},
                             {"MCPSERVERS", {{"user-wide", {{"TYPE", "sse"}, {"URL", "https://u/sse"}}}}},
                             {"projects",
                              {{Repo(), {{"mcpServers", {{"local-one", {{"command", "uvx"}, {"args", {"tool"}}}}}}}},
                               {"/other", {{"mcpServers", {{"not-mine", {{"command", "x"}}}}}}}}}}
                  .dump());
  EXPECT_EQ(Lines(Source().Discover({McpImportScope::kGlobal, Repo()}, {})),
            (std::vector<std::string>{
                "global drov 1 Drov self-entry",
                "global filesystem 0 npx -y @modelcontextprotocol/server-filesystem '/tmp/shared dir'",
                "global github 2 env map contains raw values that cannot be imported safely",
                "global linear 0 https://mcp.linear.app/mcp",
                "global socket 4 unsupported transport type: websocket",
                "global fs-again 0 npx -y @modelcontextprotocol/server-filesystem '/tmp/shared dir'",
                "global user-wide 0 https://u/sse", "global local-one 0 uvx tool"}));
  // Without a root, the current directory's entry counts; it has none here.
  EXPECT_EQ(Source().Discover({McpImportScope::kGlobal, std::nullopt}, {}).size(), 7u);
  EXPECT_TRUE(Source().Discover({McpImportScope::kProject, Repo()}, {}).empty());
}

TEST_F(ClaudeImportSourceTest, ProjectFilesAndBrokenFiles) {
  temp_.Write("repo/.claude/settings.local.json", "null");
  temp_.Write("repo/.claude/settings.json", R"({"mcpServers":{"never-read":{"command":"x"}}})");
  temp_.Write("repo/.mcp.json", testing::ReadFile(testing::Fixture("mcp/import/project-mcp.json")));
  const auto found = Source().Discover({McpImportScope::kProject, Repo()}, {});
  EXPECT_EQ(Lines(found), std::vector<std::string>{"project repo-tool 0 node tools/mcp.js"});
  EXPECT_EQ(found[0].source_file, (temp_.path() / "repo" / ".mcp.json").string());

  const std::vector<std::string> broken = {
      "{\"mcpServers\": {} // comment\n}", "{\"mcpServers\": {\"a\": {\"command\": \"x\"},}}",
      R"({"mcpServers": {"a": {"args": "not a list"}}})", R"({"mcpServers": [1]})", R"([])",
      "{\"mcpServers\":" + std::string(100, '[') + std::string(100, ']') + "}"};
  for (const std::string& text : broken) {
    temp_.Write("repo/.claude/settings.local.json", text);
    const auto result = Source().Discover({McpImportScope::kProject, Repo()}, {});
    ASSERT_EQ(result.size(), 2u) << text;  // the broken file, then .mcp.json still read
    EXPECT_EQ(result[0].source_name,
              (temp_.path() / "repo" / ".claude" / "settings.local.json").string());
    EXPECT_EQ(result[0].status, McpImportCandidateStatus::kParseError);
    EXPECT_FALSE(result[0].detail.value_or("").empty());
    EXPECT_EQ(result[1].source_name, "repo-tool");
  }
}

}  // namespace
}  // namespace drov::infrastructure::mcp::import

#include "infrastructure/doctor/agent_integration_checks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "application/services/doctor_service.h"
#include "application/services/fake_harnesses.h"
#include "infrastructure/hooks/hook_test_support.h"
#include "infrastructure/system/system_file_system.h"
#include "infrastructure/updates/update_test_support.h"
#include "test_support.h"

namespace drov::infrastructure::doctor {
namespace {

namespace fs = std::filesystem;
using application::ports::DoctorCheckResult;
using application::ports::DoctorStatus;
using drov::testing::TempDir;

/// The project root is a fixed folder, whatever the current directory.
class FixedRoot : public application::ports::IProjectRootDetector {
 public:
  explicit FixedRoot(std::string root) : root_(std::move(root)) {}
  std::optional<std::string> Detect(const std::string&) const override { return root_; }

 private:
  std::string root_;
};

TEST(McpServerCheckTest, LooksWhereInitRegistersTheServer) {
  struct Case {
    const char* name;
    std::optional<std::string> state;    // ~/.claude.json; nullopt: no file
    std::optional<std::string> project;  // <project>/.mcp.json
    std::optional<std::string> settings; // ~/.claude/settings.json, where Claude Code does not look
    DoctorStatus status;
    std::string value;  // "<state>" and "<project>" stand for the files' paths
    std::optional<std::string> detail;
  };
  const std::string install = "Run: `drov init --global` to install MCP server entry";
  const std::string reinstall = "Run: `drov init --global` to reinstall";
  const std::string entry = R"({"mcpServers":{"other":{},"drov":{"command":"/bin/sh","args":["serve"]}}})";
  const Case cases[] = {
      {"nothing anywhere", std::nullopt, std::nullopt, std::nullopt, DoctorStatus::kWarn,
       "not registered in <state>", install},
      {"user scope", entry, std::nullopt, std::nullopt, DoctorStatus::kOk, "registered in <state>", std::nullopt},
      {"project scope", R"({"projects":{}})", entry, std::nullopt, DoctorStatus::kOk, "registered in <project>",
       std::nullopt},
      {"registered as null", R"({"mcpServers":{"drov":null}})", std::nullopt, std::nullopt, DoctorStatus::kOk,
       "registered in <state>", std::nullopt},
      {"only in settings.json, which Claude Code does not read", "{}", std::nullopt, entry, DoctorStatus::kWarn,
       "not registered in <state>", install},
      {"servers as an array", R"({"mcpServers":[{"drov":{}}]})", std::nullopt, std::nullopt, DoctorStatus::kWarn,
       "not registered in <state>", install},
      {"a comment", "{\n// mine\n\"mcpServers\":{\"drov\":{}}}", std::nullopt, std::nullopt, DoctorStatus::kWarn,
       ".claude.json is not a valid JSON object", reinstall},
      {"a top-level array", "[]", std::nullopt, std::nullopt, DoctorStatus::kWarn,
       ".claude.json is not a valid JSON object", reinstall},
      {"a broken state file, the project registers it", "[]", entry, std::nullopt, DoctorStatus::kOk,
       "registered in <project>", std::nullopt},
      {"a program that is gone", R"({"mcpServers":{"drov":{"command":"/nowhere/drov","args":["serve"]}}})",
       std::nullopt, std::nullopt, DoctorStatus::kFail, "registered in <state>, cannot start",
       "Claude Code cannot start it: /nowhere/drov does not exist. " + reinstall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    TempDir project;
    drov::testing::HomeOverride home_override(home.path().string());
    drov::testing::ScopedEnvironment env;
    env.Set("CLAUDE_CONFIG_DIR", std::nullopt);
    if (c.state) home.Write(".claude.json", *c.state);
    if (c.project) project.Write(".mcp.json", *c.project);
    if (c.settings) home.Write(".claude/settings.json", *c.settings);
    FixedRoot root(project.path().string());
    const drov::testing::FakeAdapter claude("claude");
    const DoctorCheckResult result = McpServerCheck(root, &claude).Run();
    std::string value = c.value;
    for (const auto& [token, path] : {std::pair<std::string, fs::path>{"<state>", home.path() / ".claude.json"},
                                      {"<project>", project.path() / ".mcp.json"}}) {
      if (const size_t at = value.find(token); at != std::string::npos) value.replace(at, token.size(), path.string());
    }
    EXPECT_EQ(result, (DoctorCheckResult{"MCP server", value, c.status, c.detail}));
  }
}

TEST(McpServerCheckTest, FollowsClaudeConfigDir) {
  TempDir home;
  drov::testing::HomeOverride home_override(home.path().string());
  drov::testing::ScopedEnvironment env;
  env.Set("CLAUDE_CONFIG_DIR", (home.path() / "cfg").string());
  home.Write(".claude.json", R"({"mcpServers":{"drov":{}}})");  // not where Claude Code looks now
  FixedRoot root(home.path().string());
  const drov::testing::FakeAdapter claude("claude");
  EXPECT_EQ(McpServerCheck(root, &claude).Run().value,
            "not registered in " + (home.path() / "cfg" / ".claude.json").string());
  home.Write("cfg/.claude.json", R"({"mcpServers":{"drov":{}}})");
  EXPECT_EQ(McpServerCheck(root, &claude).Run().value,
            "registered in " + (home.path() / "cfg" / ".claude.json").string());
}

// `drov init` installs nothing for an agent the machine does not have, so
// advising it could never clear the warning; an entry found still counts.
TEST(McpServerCheckTest, WithoutClaudeCodeNoEntryIsExpected) {
  TempDir home;
  drov::testing::HomeOverride home_override(home.path().string());
  drov::testing::ScopedEnvironment env;
  env.Set("CLAUDE_CONFIG_DIR", std::nullopt);
  FixedRoot root(home.path().string());
  const drov::testing::FakeAdapter absent("claude", /*available=*/false);
  EXPECT_EQ(McpServerCheck(root, &absent).Run(),
            (DoctorCheckResult{"MCP server", "not configured", DoctorStatus::kOk, std::nullopt}));
  home.Write(".claude.json", R"({"mcpServers":{"drov":{"command":"/nowhere/drov"}}})");
  EXPECT_EQ(McpServerCheck(root, &absent).Run().status, DoctorStatus::kFail);
}

TEST(WhyProgramCannotRunTest, NamesWhatIsWrong) {
  TempDir dir;
  const fs::path script = dir.Write("bin/drov", "#!/bin/sh\n");
  fs::permissions(script, fs::perms::owner_all);
  const fs::path plain = dir.Write("bin/plain", "text");
  fs::create_directories(dir.path() / "folder");
  drov::testing::ScopedEnvironment env;
  env.Set("PATH", (dir.path() / "bin").string());
  struct Case {
    std::string program;
    std::optional<std::string> why;
  };
  const std::vector<Case> cases = {
      {script.string(), std::nullopt},
      {"drov", std::nullopt},
      {"nope", "`nope` is not on PATH"},
      {(dir.path() / "gone").string(), (dir.path() / "gone").string() + " does not exist"},
      {plain.string(), plain.string() + " is not an executable file"},
      {(dir.path() / "folder").string(), (dir.path() / "folder").string() + " is not an executable file"},
  };
  for (const Case& c : cases) EXPECT_EQ(WhyProgramCannotRun(c.program), c.why) << c.program;
}

TEST(McpOAuthTokenFilePermissionsCheckTest, ShowsTheModeAndHowToCloseIt) {
  TempDir dir;
  const fs::path token = dir.path() / "my tokens" / "mcp-oauth-tokens.json";
  McpOAuthTokenFilePermissionsCheck check(token.string());
  EXPECT_EQ(check.Run(), (DoctorCheckResult{"OAuth token permissions", "not present",
                                            DoctorStatus::kOk, std::nullopt}));
  dir.Write("my tokens/mcp-oauth-tokens.json", "{}");
  struct Case {
    mode_t mode;
    DoctorCheckResult expected;
  };
  const Case cases[] = {
      {0600, {"OAuth token permissions", "0600", DoctorStatus::kOk, std::nullopt}},
      {0400, {"OAuth token permissions", "0400", DoctorStatus::kOk, std::nullopt}},
      {0640,
       {"OAuth token permissions", "0640", DoctorStatus::kWarn,
        "Run: `chmod 600 '" + token.string() + "'`"}},
      {0604,
       {"OAuth token permissions", "0604", DoctorStatus::kWarn,
        "Run: `chmod 600 '" + token.string() + "'`"}},
  };
  for (const Case& c : cases) {
    ::chmod(token.c_str(), c.mode);
    EXPECT_EQ(check.Run(), c.expected) << std::oct << c.mode;
  }
}

TEST(CodexInstallCheckTest, NamesEachMissingPiece) {
  const std::string hooks_ok =
      R"({"hooks":{"PreToolUse":[{"matcher":"exec_command","command":"drov hook"}]}})";
  const std::string config_ok =
      "[features]\nhooks = true\n\n[mcp_servers.drov]\ncommand = \"drov\"\n"
      "args = [\"serve\"]\n";
  const std::string fix = "; run `drov init --global --agent codex`";
  // A user's hook first, then Drov's: Codex keys the approval "<file>:pre_tool_use:1:0".
  const std::string real_hooks =
      R"({"hooks":{"PreToolUse":[{"matcher":"^Bash$","hooks":[{"type":"command","command":"guard"}]},)"
      R"({"matcher":"^(Bash|exec_command)$","hooks":[{"type":"command","command":"/opt/drov hook --agent codex",)"
      R"("timeout":30}]}]}})";
  struct Case {
    const char* name;
    std::optional<std::string> hooks;
    std::optional<std::string> config;
    DoctorCheckResult expected;
  };
  const Case cases[] = {
      {"nothing",
       std::nullopt,
       std::nullopt,
       {"Codex install", "not configured", DoctorStatus::kOk, std::nullopt}},
      {"complete",
       hooks_ok,
       config_ok,
       {"Codex install", "hooks and MCP registered", DoctorStatus::kOk, std::nullopt}},
      {"hooks without drov",
       R"({"hooks":{}})",
       config_ok,
       {"Codex install", "incomplete", DoctorStatus::kWarn,
        "hooks.json has no Drov PreToolUse hook" + fix}},
      {"narrow matcher",
       R"({"matcher":"shell","command":"drov hook"})",
       config_ok,
       {"Codex install", "incomplete", DoctorStatus::kWarn, "hook matcher is narrow" + fix}},
      // The user's "hooks = false" is a choice: no hook is looked for.
      {"only config, hooks switched off",
       std::nullopt,
       "[features]\nhooks = false\n",
       {"Codex install", "incomplete", DoctorStatus::kWarn, "MCP server not registered" + fix}},
      {"hooks switched off, MCP registered",
       std::nullopt,
       "[features]\nhooks = false\n\n[mcp_servers.drov]\ncommand = \"drov\"\nargs = [\"serve\"]\n",
       {"Codex install", "MCP registered, hooks switched off (hooks = false)", DoctorStatus::kOk, std::nullopt}},
      {"hook not approved",
       real_hooks,
       config_ok,
       {"Codex install", "hook not approved", DoctorStatus::kWarn,
        "the Drov hook is not approved, so Codex skips it and commands run uncompressed: start `codex`, "
        "type `/hooks` and trust it"}},
      {"hook approved at its position",
       real_hooks,
       config_ok + "\n[hooks.state.\"@CODEX@/hooks.json:pre_tool_use:1:0\"]\ntrusted_hash = \"sha256:ab\"\n",
       {"Codex install", "hooks and MCP registered, hook approved", DoctorStatus::kOk, std::nullopt}},
      {"an approval of another position does not count",
       real_hooks,
       config_ok + "\n[hooks.state.\"@CODEX@/hooks.json:pre_tool_use:0:0\"]\ntrusted_hash = \"sha256:ab\"\n",
       {"Codex install", "hook not approved", DoctorStatus::kWarn,
        "the Drov hook is not approved, so Codex skips it and commands run uncompressed: start `codex`, "
        "type `/hooks` and trust it"}},
      {"only hooks",
       hooks_ok,
       std::nullopt,
       {"Codex install", "incomplete", DoctorStatus::kWarn, "config.toml not found" + fix}},
  };
  infrastructure::system::SystemFileSystem file_system;
  for (const Case& c : cases) {
    TempDir codex;
    drov::testing::VariableOverride codex_home("CODEX_HOME", codex.path().string());
    if (c.hooks) codex.Write("hooks.json", *c.hooks);
    if (c.config) {
      std::string config = *c.config;
      const size_t at = config.find("@CODEX@");
      if (at != std::string::npos) config.replace(at, 7, codex.path().string());
      codex.Write("config.toml", config);
    }
    EXPECT_EQ(CodexInstallCheck(file_system).Run(), c.expected) << c.name;
  }
}

TEST(CodexStorageCheckTest, CollectsTheProbeAndTheWritableRoot) {
  TempDir codex;
  drov::testing::VariableOverride codex_home("CODEX_HOME", codex.path().string());
  infrastructure::system::SystemFileSystem file_system;
  TempDir data;
  const std::string dir = data.path().string();
  const std::string snippet_problem = "Add to " + (codex.path() / "config.toml").string() + ":\n" +
                                      CodexStorageCheck::BuildTomlSnippet(dir);

  // No Codex configuration: only the probe counts, and it really writes.
  EXPECT_EQ(CodexStorageCheck(dir, file_system).Run(),
            (DoctorCheckResult{"Codex storage", dir, DoctorStatus::kOk, std::nullopt}));
  EXPECT_TRUE(fs::is_empty(data.path()));
  EXPECT_FALSE(CodexStorageCheck::ProbeWritable((data.path() / "missing").string()));

  codex.Write("config.toml", "[sandbox_workspace_write]\nwritable_roots = ['" + dir + "']\n");
  EXPECT_EQ(CodexStorageCheck(dir, file_system).Run().status, DoctorStatus::kOk);

  codex.Write("config.toml", "sandbox_mode = \"read-only\"\n");
  auto not_writable = [](const std::string&) { return false; };
  EXPECT_EQ(CodexStorageCheck(dir, file_system, not_writable).Run(),
            (DoctorCheckResult{"Codex storage", dir, DoctorStatus::kWarn,
                               "Data directory is not writable on host\n\n" + snippet_problem}));
}

TEST(PiPackageCheckTest, NamesDrovsPackageAndTheUnpublishedOne) {
  TempDir home;
  drov::testing::VariableOverride home_variable("HOME", home.path().string());
  const std::string data = (home.path() / ".drov").string();
  const std::string folder = data + "/pi-drov";
  const std::string fix = "run `drov init --agent pi`";
  struct Case {
    const char* name;
    std::optional<std::string> settings;
    bool package_files;
    DoctorCheckResult expected;
  };
  const Case cases[] = {
      {"no settings", std::nullopt, false, {"Pi package", "not configured", DoctorStatus::kOk, std::nullopt}},
      {"other packages", R"({"packages":["npm:other"]})", false,
       {"Pi package", "not configured", DoctorStatus::kOk, std::nullopt}},
      {"installed", R"({"packages":["npm:other",")" + folder + R"("]})", true,
       {"Pi package", folder, DoctorStatus::kOk, std::nullopt}},
      {"files gone", R"({"packages":[")" + folder + R"("]})", false,
       {"Pi package", folder, DoctorStatus::kWarn, "the package's files are missing; " + fix}},
      {"unpublished name", R"({"packages":["npm:@velmora/pi-drov"]})", false,
       {"Pi package", "npm:@velmora/pi-drov", DoctorStatus::kWarn,
        "this package was never published and stops Pi from starting; " + fix}},
  };
  infrastructure::system::SystemFileSystem file_system;
  for (const Case& c : cases) {
    fs::remove_all(home.path() / ".pi");
    fs::remove_all(home.path() / ".drov");
    if (c.settings) home.Write(".pi/agent/settings.json", *c.settings);
    if (c.package_files) {
      home.Write(".drov/pi-drov/package.json", "{}");
      home.Write(".drov/pi-drov/index.js", "");
    }
    EXPECT_EQ(PiPackageCheck(data, file_system).Run(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace drov::infrastructure::doctor

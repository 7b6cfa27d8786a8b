// Each agent's install and uninstall plans, for both scopes, built against a
// temporary home folder and search path.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/argument_error.h"
#include "infrastructure/hooks/claude_code_adapter.h"
#include "infrastructure/hooks/codex_adapter.h"
#include "infrastructure/hooks/copilot_cli_adapter.h"
#include "infrastructure/hooks/copilot_vscode_adapter.h"
#include "infrastructure/hooks/hook_test_support.h"
#include "infrastructure/hooks/pi_adapter.h"
#include "infrastructure/skills/skill_renderer.h"
#include "infrastructure/storage/drov_data_options_factory.h"
#include "test_support.h"

namespace drov::infrastructure::hooks {
namespace {

namespace fs = std::filesystem;
using domain::hooks::InstallOperation;
using domain::hooks::InstallPlan;
using domain::hooks::UninstallOperation;
using domain::hooks::UninstallPlan;

const testing::FixedPermissionGate kGate{false};
// The program as the adapter is told it runs from: a path that needs quoting.
constexpr const char* kProgram = "/opt/my tools/drov";
// The hook command is one string, so the space in the program path needs single quotes around the
// path. The server entry below keeps program and arguments apart and takes the same path bare.
constexpr const char* kClaudeHook =
    R"({"matcher":"","hooks":[{"type":"command","command":"'/opt/my tools/drov' hook","timeout":5}]})";
constexpr const char* kClaudeServer = R"({"type":"stdio","command":"/opt/my tools/drov","args":["serve"]})";

// Pastes both arguments into the JSON text without escaping them, so a caller must pass text that
// is already valid inside a JSON string. The result is compared as a string, which makes member
// order and spacing count.
std::string CodexHook(const std::string& matcher, const std::string& command) {
  return R"({"matcher":")" + matcher + R"(","hooks":[{"type":"command","command":")" + command +
         R"(","timeout":30}]})";
}
// The raw literal holds two backslashes before the dot: CodexHook puts this text into JSON, where
// they read back as one, and the regular expression then matches a literal dot in
// functions.exec_command.
const std::string kShellMatcher = R"(^(Bash|bash|Shell|shell|command|exec_command|functions\\.exec_command)$)";

// Creates the parent folders first, since ofstream makes none. The stream is a temporary that
// closes at the end of the statement, so the content is written out before the caller goes on. An
// existing file is overwritten.
void WriteAt(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << content;
}

void MakeExecutable(const fs::path& path) {
  WriteAt(path, "#!/bin/sh\n");
  fs::permissions(path, fs::perms::owner_all);
}

// Each test gets its own home folder and an environment where neither agent folder variable is set
// and no drov can be found. The adapters are built before the constructor body sets that
// environment, so the expected paths hold only because an adapter reads the variables when it
// builds a plan. Tests rely on that to change a variable between two calls on one adapter.
class InstallPlansTest : public ::testing::Test {
 protected:
  InstallPlansTest() {
    fs::create_directories(home_);
    env_.Set("HOME", home_.string());
    // An empty search path makes Codex plans fall back to the bare name drov, so a copy installed
    // on the test machine can't get into the expected text. Tests that need a found program set
    // PATH themselves.
    env_.Set("PATH", "");
    env_.Set("CODEX_HOME", std::nullopt);
    env_.Set("CLAUDE_CONFIG_DIR", std::nullopt);
  }

  std::string Home(const std::string& relative) const { return (home_ / relative).string(); }

  testing::TempDir temp_;
  fs::path home_ = temp_.path() / "home";
  testing::ScopedEnvironment env_;
  storage::DrovDataOptions data_{"/data/drov"};
  ClaudeCodeAdapter claude_{kGate, testing::Renderer(), [] { return std::optional<std::string>(kProgram); }};
  CodexAdapter codex_{testing::Renderer(), [this]() -> const storage::DrovDataOptions& { return data_; }};
  PiAdapter pi_{testing::Renderer(), [this]() -> const storage::DrovDataOptions& { return data_; },
               [] { return std::string("/opt/my drov/drov"); }};
  CopilotCliAdapter copilot_cli_;
  CopilotVscodeAdapter copilot_vscode_;
};

// Compares whole operations where the expected text is short, and checks the fenced block by its
// start and end. The global call is given a root as well: global paths come from the home folder,
// so /ignored shows up in none of the expected ones. A project install holds just the hook and the
// server, with no skill file and no block.
TEST_F(InstallPlansTest, ClaudeCode) {
  const std::string skill = testing::Renderer().ReadResource("Drov.Infrastructure.Skills.Resources.SKILL.md");
  const InstallPlan global = claude_.GetInstallPlan(true, "/ignored");
  ASSERT_EQ(global.operations.size(), 4u);
  EXPECT_EQ(global.operations[0],
            InstallOperation(InstallOperation::PatchJsonHook{Home(".claude/settings.json"), "PreToolUse", kClaudeHook}));
  EXPECT_EQ(global.operations[1],
            InstallOperation(InstallOperation::WriteFile{Home(".claude/skills/drov/SKILL.md"), skill}));
  // Claude Code reads user-scope MCP servers from ~/.claude.json.
  EXPECT_EQ(global.operations[2], InstallOperation(InstallOperation::PatchJsonObject{
                                      Home(".claude.json"), "mcpServers", "drov", kClaudeServer}));
  const auto* block = global.operations[3].As<InstallOperation::InjectFencedBlock>();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->file_path, Home(".claude/CLAUDE.md"));
  EXPECT_EQ(block->marker, "drov");
  EXPECT_TRUE(block->create_if_missing);
  EXPECT_TRUE(block->content.starts_with("## Drov \u2014 Command Compression\n\nDrov is active as a PreToolUse hook.\n"));
  EXPECT_TRUE(block->content.ends_with(".\n\nRun `drov doctor` to verify setup."));
  EXPECT_EQ(block->content.find('\r'), std::string::npos);

  EXPECT_EQ(claude_.GetInstallPlan(false, "/w/p"),
            (InstallPlan{{InstallOperation::PatchJsonHook{"/w/p/.claude/settings.local.json", "PreToolUse", kClaudeHook},
                          InstallOperation::PatchJsonObject{"/w/p/.mcp.json", "mcpServers", "drov", kClaudeServer}}}));
  // Undoes the install step by step and also clears a drov server from settings.json, a place the
  // install above does not write. The skill file is listed before the folder that holds it, and
  // the order is part of the comparison.
  EXPECT_EQ(claude_.GetUninstallPlan(true, std::nullopt),
            (UninstallPlan{{UninstallOperation::RemoveJsonHook{Home(".claude/settings.json"), "PreToolUse", kClaudeHook},
                            UninstallOperation::DeleteFile{Home(".claude/skills/drov/SKILL.md")},
                            UninstallOperation::DeleteDirectory{Home(".claude/skills/drov")},
                            UninstallOperation::RemoveJsonObject{Home(".claude.json"), "mcpServers", "drov"},
                            UninstallOperation::RemoveJsonObject{Home(".claude/settings.json"), "mcpServers", "drov"},
                            UninstallOperation::RemoveFencedBlock{Home(".claude/CLAUDE.md"), "drov"}}}));
  EXPECT_EQ(claude_.GetUninstallPlan(false, "/w/p"),
            (UninstallPlan{{UninstallOperation::RemoveJsonHook{"/w/p/.claude/settings.local.json", "PreToolUse",
                                                               kClaudeHook},
                            UninstallOperation::RemoveJsonObject{"/w/p/.mcp.json", "mcpServers", "drov"},
                            UninstallOperation::RemoveJsonObject{"/w/p/.claude/settings.local.json", "mcpServers",
                                                                 "drov"}}}));
}

// Moves the user folder through the variable and checks the paths that depend on it. With the
// variable unset or blank, the state file sits beside the .claude folder in the home. With a
// custom folder it moves inside, so "claude config" gives "claude config/.claude.json".
TEST_F(InstallPlansTest, ClaudeCodeFollowsClaudeConfigDir) {
  struct Case {
    std::optional<std::string> variable;
    std::string user_folder;
    std::string state_file;
  };
  const std::string custom = (temp_.path() / "claude config").string();
  const std::vector<Case> cases = {
      {std::nullopt, Home(".claude"), Home(".claude.json")},
      {" \t", Home(".claude"), Home(".claude.json")},
      {custom, custom, custom + "/.claude.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable.value_or("(unset)"));
    env_.Set("CLAUDE_CONFIG_DIR", c.variable);
    const InstallPlan install = claude_.GetInstallPlan(true, std::nullopt);
    ASSERT_EQ(install.operations.size(), 4u);
    EXPECT_EQ(install.operations[0].As<InstallOperation::PatchJsonHook>()->file_path, c.user_folder + "/settings.json");
    EXPECT_EQ(install.operations[1].As<InstallOperation::WriteFile>()->file_path,
              c.user_folder + "/skills/drov/SKILL.md");
    EXPECT_EQ(install.operations[2].As<InstallOperation::PatchJsonObject>()->file_path, c.state_file);
    EXPECT_EQ(install.operations[3].As<InstallOperation::InjectFencedBlock>()->file_path, c.user_folder + "/CLAUDE.md");
    const UninstallPlan uninstall = claude_.GetUninstallPlan(true, std::nullopt);
    EXPECT_EQ(uninstall.operations[1],
              UninstallOperation(UninstallOperation::DeleteFile{c.user_folder + "/skills/drov/SKILL.md"}));
    EXPECT_EQ(uninstall.operations[2], UninstallOperation(UninstallOperation::DeleteDirectory{c.user_folder + "/skills/drov"}));
    EXPECT_EQ(uninstall.operations[3],
              UninstallOperation(UninstallOperation::RemoveJsonObject{c.state_file, "mcpServers", "drov"}));
    // Project files stay in the project whatever the variable says.
    EXPECT_EQ(claude_.GetInstallPlan(false, "/w/p").operations[0].As<InstallOperation::PatchJsonHook>()->file_path,
              "/w/p/.claude/settings.local.json");
  }
}

// An adapter that cannot learn its own program path refuses to install in either scope, because
// the hook and the server entry have to name a program. Uninstalling still gives a plan, with the
// bare drov in the hook text.
TEST_F(InstallPlansTest, ClaudeCodeWithoutItsProgramPath) {
  const ClaudeCodeAdapter lost(kGate, testing::Renderer(), [] { return std::optional<std::string>(); });
  try {
    lost.GetInstallPlan(true, std::nullopt);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Cannot tell which drov program Claude Code should start")) << e.what();
  }
  EXPECT_THROW(lost.GetInstallPlan(false, "/w/p"), std::runtime_error);
  // Removal finds Drov's entry under its matcher whatever program it names.
  const UninstallPlan uninstall = lost.GetUninstallPlan(true, std::nullopt);
  const auto* hook = uninstall.operations[0].As<UninstallOperation::RemoveJsonHook>();
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(hook->hook_json, R"({"matcher":"","hooks":[{"type":"command","command":"drov hook","timeout":5}]})");
}

// Runs both scopes through one table, against a drov found on the search path in a folder whose
// name holds a space. The path appears in two forms: shell-quoted inside the hook command, and as
// a plain TOML string in the server table.
TEST_F(InstallPlansTest, Codex) {
  const fs::path bin = temp_.path() / "my tools";
  MakeExecutable(bin / "drov");
  env_.Set("PATH", bin.string());
  const std::string program = (bin / "drov").string();
  const std::string command = "'" + program + "' hook --agent codex";
  // The block carries the rules without their final newlines, so these are stripped before the
  // comparison.
  std::string rules = testing::Renderer().ReadResource("Drov.Infrastructure.Skills.Resources.DROV.md");
  while (rules.ends_with("\n")) rules.pop_back();
  const std::string table = "command = \"" + program + "\"\nargs = [\"serve\"]";

  struct Case {
    bool global;
    std::optional<std::string> root;
    std::string config_folder;
    // Differs from config_folder only in project scope: hooks.json and config.toml go to
    // /w/p/.codex, while AGENTS.md belongs in /w/p itself. Globally both are the .codex folder of
    // the home.
    std::string root_folder;
    std::string include_line;
  };
  const std::vector<Case> cases = {
      {true, std::nullopt, Home(".codex"), Home(".codex"), "@" + Home(".codex/DROV.md")},
      {false, "/w/p", "/w/p/.codex", "/w/p", "@DROV.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.global ? "global" : "project");
    const std::string hooks = c.config_folder + "/hooks.json";
    const std::string config = c.config_folder + "/config.toml";
    EXPECT_EQ(codex_.GetInstallPlan(c.global, c.root),
              (InstallPlan{{InstallOperation::PatchJsonHook{hooks, "PreToolUse", CodexHook(kShellMatcher, command)},
                            InstallOperation::EnsureCodexHooksFeature{config},
                            InstallOperation::EnsureCodexWritableRoot{config, "/data/drov"},
                            InstallOperation::PatchTomlSection{config, "mcp_servers.drov", table},
                            // Codex passes AGENTS.md as written: the rules themselves go in.
                            InstallOperation::InjectFencedBlock{c.root_folder + "/AGENTS.md", "drov", rules, true}}}));
    // Eleven removals stand against five install steps. The approval is taken from the home's
    // config.toml even in project scope, together with the path of that scope's hooks file. The
    // four hook removals pair two matchers, the long one and plain Bash, with two commands, the
    // quoted path and the bare name. The last two clear a DROV.md and an include line that the
    // install above does not write.
    EXPECT_EQ(
        codex_.GetUninstallPlan(c.global, c.root),
        (UninstallPlan{{UninstallOperation::RemoveCodexHookApproval{Home(".codex/config.toml"), hooks},
                        UninstallOperation::RemoveJsonHook{hooks, "PreToolUse", CodexHook(kShellMatcher, command)},
                        UninstallOperation::RemoveJsonHook{hooks, "PreToolUse",
                                                           CodexHook(kShellMatcher, "drov hook --agent codex")},
                        UninstallOperation::RemoveJsonHook{hooks, "PreToolUse", CodexHook("Bash", command)},
                        UninstallOperation::RemoveJsonHook{hooks, "PreToolUse",
                                                           CodexHook("Bash", "drov hook --agent codex")},
                        UninstallOperation::RemoveTomlSection{config, "mcp_servers.drov"},
                        UninstallOperation::RemoveCodexHooksFeatureIfUnused{config, hooks},
                        UninstallOperation::RemoveCodexWritableRoot{config, "/data/drov"},
                        UninstallOperation::RemoveFencedBlock{c.root_folder + "/AGENTS.md", "drov"},
                        UninstallOperation::DeleteFile{c.root_folder + "/DROV.md"},
                        UninstallOperation::RemoveLine{c.root_folder + "/AGENTS.md", c.include_line}}}));
  }
}

// A hooks = false in the user's config drops the JSON hook step, leaving four operations instead
// of five. The others move up by one: the feature step is now at index 0, and the rules block at
// index 3 instead of 4.
TEST_F(InstallPlansTest, CodexHooksSwitchedOffByTheUserInstallNoHook) {
  WriteAt(home_ / ".codex/config.toml", "[features]\nhooks = false\n");
  const InstallPlan plan = codex_.GetInstallPlan(true, std::nullopt);
  ASSERT_EQ(plan.operations.size(), 4u);
  EXPECT_EQ(plan.operations[0],
            InstallOperation(InstallOperation::EnsureCodexHooksFeature{Home(".codex/config.toml")}));
  EXPECT_NE(plan.operations[3].As<InstallOperation::InjectFencedBlock>(), nullptr);
}

// A config.toml Drov may not edit (a link into a dotfiles folder) still
// gives the whole plan: its own steps report the file.
TEST_F(InstallPlansTest, CodexConfigBehindALinkStillGivesAPlan) {
  WriteAt(temp_.path() / "dotfiles/config.toml", "model = \"x\"\n");
  fs::create_directories(home_ / ".codex");
  fs::create_symlink(temp_.path() / "dotfiles/config.toml", home_ / ".codex/config.toml");
  const InstallPlan plan = codex_.GetInstallPlan(true, std::nullopt);
  ASSERT_EQ(plan.operations.size(), 5u);
  EXPECT_NE(plan.operations[0].As<InstallOperation::PatchJsonHook>(), nullptr);
}

TEST_F(InstallPlansTest, CodexHomeAndDataDirectory) {
  // A blank value counts as unset, so the path falls back to the home folder.
  env_.Set("CODEX_HOME", "   ");
  EXPECT_EQ(codex_.GetInstallPlan(true, std::nullopt).operations[1],
            InstallOperation(InstallOperation::EnsureCodexHooksFeature{Home(".codex/config.toml")}));
  // A trailing slash must not double up: "/opt/codex home/" gives "/opt/codex home/config.toml"
  // with one slash. Nothing here creates the folder, and the plan is built all the same.
  env_.Set("CODEX_HOME", "/opt/codex home/");
  const InstallPlan plan = codex_.GetInstallPlan(true, std::nullopt);
  EXPECT_EQ(plan.operations[1], InstallOperation(InstallOperation::EnsureCodexHooksFeature{"/opt/codex home/config.toml"}));
  EXPECT_EQ(plan.operations[4].As<InstallOperation::InjectFencedBlock>()->file_path, "/opt/codex home/AGENTS.md");
  // Without a Drov program on the search path: the bare name, in the hook and the table.
  const auto* hook = plan.operations[0].As<InstallOperation::PatchJsonHook>();
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(hook->hook_json, CodexHook(kShellMatcher, "drov hook --agent codex"));
  EXPECT_EQ(plan.operations[3].As<InstallOperation::PatchTomlSection>()->content,
            "command = \"drov\"\nargs = [\"serve\"]");
  // Without data options: the default data directory.
  const CodexAdapter bare(testing::Renderer());
  // CODEX_HOME is still the folder set above, so the difference lies in the writable root, which
  // now comes from the default options instead of /data/drov.
  EXPECT_EQ(bare.GetInstallPlan(true, std::nullopt).operations[2],
            InstallOperation(InstallOperation::EnsureCodexWritableRoot{
                "/opt/codex home/config.toml", storage::DefaultDrovDataOptions().data_directory}));
}

// Pi keeps one package under the data directory and lists it in a settings file, so on install the
// two scopes differ in the settings path alone. The Copilot adapters answer with a message in both
// scopes, with or without a root, and do not throw where the other adapters need one.
TEST_F(InstallPlansTest, PiAndCopilot) {
  const std::string manifest = testing::Renderer().ReadResource(skills::kPiManifestResource);
  const std::string extension = testing::Renderer().ReadResource(skills::kPiExtensionResource);
  for (bool global : {true, false}) {
    SCOPED_TRACE(global);
    const std::string settings = global ? Home(".pi/agent/settings.json") : "/w/p/.pi/settings.json";
    // Both scopes name the one package Drov writes under its data directory,
    // never a registry name nor a copy found near the working directory.
    EXPECT_EQ(pi_.GetInstallPlan(global, "/w/p"),
              (InstallPlan{{InstallOperation::WriteFile{"/data/drov/pi-drov/package.json",
                                                        PiAdapter::ManifestFor(manifest, "/opt/my drov/drov")},
                            InstallOperation::WriteFile{"/data/drov/pi-drov/index.js", extension},
                            InstallOperation::PatchJsonArrayValue{settings, "packages", "/data/drov/pi-drov"}}}));
    UninstallPlan uninstall{{UninstallOperation::RemoveJsonArrayValue{settings, "packages", "/data/drov/pi-drov"},
                             UninstallOperation::RemoveJsonArrayValue{settings, "packages", "npm:@velmora/pi-drov"}}};
    // Both scopes share the package files, so a project uninstall takes out just its settings
    // entries and leaves the files for other settings that may still list them. The global
    // uninstall adds their deletion, files before folder.
    if (global) {
      uninstall.operations.push_back(UninstallOperation::DeleteFile{"/data/drov/pi-drov/package.json"});
      uninstall.operations.push_back(UninstallOperation::DeleteFile{"/data/drov/pi-drov/index.js"});
      uninstall.operations.push_back(UninstallOperation::DeleteDirectory{"/data/drov/pi-drov"});
    }
    EXPECT_EQ(pi_.GetUninstallPlan(global, "/w/p"), uninstall);
    for (const std::optional<std::string>& root : {std::optional<std::string>(), std::optional<std::string>("/w")}) {
      EXPECT_EQ(copilot_cli_.GetInstallPlan(global, root),
                (InstallPlan{{InstallOperation::NotSupported{
                    "Copilot CLI hooks must be configured in ~/.copilot/settings.json or the project's .github/hooks/*.json"}}}));
      EXPECT_EQ(copilot_cli_.GetUninstallPlan(global, root),
                (UninstallPlan{{UninstallOperation::NotSupported{
                    "Copilot CLI hooks must be configured in ~/.copilot/settings.json or the project's .github/hooks/*.json"}}}));
      EXPECT_EQ(copilot_vscode_.GetInstallPlan(global, root),
                (InstallPlan{{InstallOperation::NotSupported{
                    "Copilot VS Code hooks must be configured via VS Code settings UI"}}}));
      EXPECT_EQ(copilot_vscode_.GetUninstallPlan(global, root),
                (UninstallPlan{{UninstallOperation::NotSupported{
                    "Manual config required \u2014 remove hooks from VS Code settings manually"}}}));
    }
  }
}

// Project scope has no base for its paths without a root, so Claude, Codex and Pi throw
// ArgumentError for install and uninstall alike. The table stores lambdas so that each call
// happens inside the try block below, where error type, parameter name and full message are all
// checked.
TEST_F(InstallPlansTest, ProjectPlansWithoutARoot) {
  struct Case {
    std::string name;
    std::function<void()> build;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"claude install", [&] { claude_.GetInstallPlan(false, std::nullopt); },
       "Project root is required for project-scoped Claude install plans."},
      {"claude uninstall", [&] { claude_.GetUninstallPlan(false, std::nullopt); },
       "Project root is required for project-scoped Claude uninstall plans."},
      {"codex install", [&] { codex_.GetInstallPlan(false, std::nullopt); },
       "Project root is required for project-scoped Codex install plans."},
      {"codex uninstall", [&] { codex_.GetUninstallPlan(false, std::nullopt); },
       "Project root is required for project-scoped Codex paths."},
      {"pi install", [&] { pi_.GetInstallPlan(false, std::nullopt); },
       "Project root is required for project-scoped Pi install plans."},
      {"pi uninstall", [&] { pi_.GetUninstallPlan(false, std::nullopt); },
       "Project root is required for project-scoped Pi install plans."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.build();
      ADD_FAILURE() << "no error";
    } catch (const common::ArgumentError& e) {
      EXPECT_EQ(e.parameter_name(), "projectRoot");
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_TRUE(fs::is_empty(home_));  // building plans writes nothing
}

// Searches PATH in order for an executable drov and gives the bare name when there is none. Two
// decoys have the right name and must be passed over: a file without execute permission, and a
// folder. A folder normally carries execute bits, so a check of those alone would accept it.
TEST_F(InstallPlansTest, ResolveDrovBinaryPath) {
  const fs::path first = temp_.path() / "first";
  const fs::path second = temp_.path() / "second";
  WriteAt(first / "drov", "not executable");
  fs::create_directories(temp_.path() / "dir" / "drov");
  MakeExecutable(second / "drov");
  MakeExecutable(temp_.path() / "later" / "drov");
  struct Case {
    std::string path;
    std::string expected;
  };
  // The third row goes past relative, first (not executable), the empty entry between two colons
  // and dir (a folder), then stops at second. The folder later also holds an executable drov,
  // which shows that the first match wins. Blank paths and a path without a match give drov.
  const std::vector<Case> cases = {
      {"", "drov"},
      {"  ", "drov"},
      {"relative:" + first.string() + "::" + (temp_.path() / "dir").string() + ":" + second.string() + ":" +
           (temp_.path() / "later").string(),
       (second / "drov").string()},
      {(temp_.path() / "none").string(), "drov"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    env_.Set("PATH", c.path);
    EXPECT_EQ(CodexAdapter::ResolveDrovBinaryPath(), c.expected);
  }
  env_.Set("PATH", std::nullopt);
  EXPECT_EQ(CodexAdapter::ResolveDrovBinaryPath(), "drov");
}

// Lets a real shell judge the quoting: printf '%s' writes its argument with no newline added, so
// the output must equal the word byte for byte, newlines and tabs included. The words in the first
// list need quoting; those in the second must come back unchanged.
TEST(CodexShellQuotingTest, QuotedWordsReadBackThroughTheShell) {
  const std::vector<std::string> words = {
      "with space", "it's", "a\\b", "new\nline", "$HOME", "`id`", "", "a\"b", "*?[x]", "tab\tx", "caf\xC3\xA9 x",
      "/opt/we\\ ird/drov", "~/x", "a;b|c&d",
  };
  for (const std::string& word : words) {
    SCOPED_TRACE(word);
    const std::string quoted = CodexAdapter::QuoteShellToken(word);
    // Matters above all for the empty word: unquoted it would vanish from the command line, and
    // printf would print nothing either way, so the comparison of the output could not tell.
    EXPECT_NE(quoted, word);
    const testing::ProcessRun run = testing::RunProcess({{"/bin/sh", "-c", "printf '%s' " + quoted}, {}, {}, ""});
    EXPECT_EQ(run.out, word) << quoted;
  }
  for (const std::string word : {"drov", "/usr/local/bin/drov", "/opt/caf\xC3\xA9/\xE6\x97\xA5/drov-1.2_x:y"}) {
    EXPECT_EQ(CodexAdapter::QuoteShellToken(word), word);
  }
}

// Decides on whole code points, not bytes. Letters beyond ASCII count as plain, such as U+00E9 and
// the modifier letter U+02B0, while the superscript two, U+00B2, and an emoji need quotes.
TEST(CodexShellQuotingTest, NeedsShellQuoting) {
  for (char32_t c : {U'a', U'Z', U'0', U'9', U'-', U'.', U'/', U':', U'_', U'\u00E9', U'\u65E5', U'\u02B0'}) {
    // The cast prints the code point as a number, since C++20 deletes the output of a char32_t to
    // a narrow stream.
    EXPECT_FALSE(CodexAdapter::NeedsShellQuoting(c)) << static_cast<int>(c);
  }
  for (char32_t c : {U' ', U'\\', U'\'', U'"', U'$', U'~', U'\n', U'\u00B2', U'\U0001F600'}) {
    EXPECT_TRUE(CodexAdapter::NeedsShellQuoting(c)) << static_cast<int>(c);
  }
}

// The path mixes a single quote, double quotes and a space, so pasting it into the text unescaped
// would break the JSON. Parsing the manifest and comparing the value proves the escaping.
TEST(PiPackageTest, ManifestNamesTheProgramAndLoadsTheExtension) {
  const std::string embedded = testing::Renderer().ReadResource(skills::kPiManifestResource);
  const std::string manifest = PiAdapter::ManifestFor(embedded, "/opt/it's \"here\"/drov");
  const nlohmann::json parsed = nlohmann::json::parse(manifest);
  EXPECT_EQ(parsed["drov"]["program"], "/opt/it's \"here\"/drov");
  EXPECT_EQ(parsed["pi"]["extensions"], nlohmann::json::array({"./index.js"}));
  EXPECT_TRUE(manifest.ends_with("}\n"));
}

}  // namespace
}  // namespace drov::infrastructure::hooks

// drov uninstall through the real binary: a home folder with the user's own
// agent settings, two projects, Drov installed by `drov init`, then removed.
// Uninstall deletes, so every test checks that nothing but Drov's own
// entries, files and data went.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "infrastructure/hooks/hook_test_support.h"
#include "cli/agent_home.h"
#include "test_support.h"

namespace drov::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kClaudeSettings =
    "{\n  \"hooks\": {\n    \"PreToolUse\": [\n      {\n        \"matcher\": \"Bash\",\n        \"hooks\": [\n"
    "          {\n            \"type\": \"command\",\n            \"command\": \"/usr/local/bin/guard\"\n"
    "          }\n        ]\n      }\n    ]\n  },\n  \"theme\": \"dark\"\n}\n";
constexpr const char* kCodexConfig =
    "# my Codex settings\nmodel   =   \"o3\"   # fast enough\n\n[mcp_servers.tools]\ncommand = \"tools-mcp\"\n";
constexpr const char* kPrompt = "Remove all Drov integrations and data? [y/N] ";

/// The user's machine: settings of three agents, projects A and B, and Drov
/// installed by the install script (~/.local/share/drov, linked from
/// ~/.local/bin) into the global scope and A by `init --all` run in A, and
/// into B by `init --project` run in B.
class UninstallCommandTest : public ::testing::Test {
 protected:
  UninstallCommandTest() {
    world_.Write("home/.claude/settings.json", kClaudeSettings);
    world_.Write("home/.claude/CLAUDE.md", "# My rules\n\nBe kind.\n");
    world_.Write("home/.claude/skills/mine/SKILL.md", "my skill\n");
    world_.Write("home/.codex/config.toml", kCodexConfig);
    world_.Write("home/.codex/AGENTS.md", "Global rules.\n");
    world_.Write("home/.pi/agent/settings.json", "{\n  \"packages\": [\n    \"npm:other\"\n  ]\n}");
    world_.Write("home/.local/bin/other-tool", "#!/bin/sh\n");
    world_.Write("home/.local/share/other/data", "kept\n");
    for (const char* project : {"A", "B"}) {
      world_.Write(std::string(project) + "/.git/HEAD", "ref: refs/heads/main\n");
      world_.Write(std::string(project) + "/AGENTS.md", "Project rules.\n");
    }
    fs::create_directories(Home() / ".local/share/drov");
    fs::copy_file(DROV_BINARY, Home() / ".local/share/drov/drov");
    fs::create_symlink("../share/drov/drov", Home() / ".local/bin/drov");
    before_init_ = Snapshot(world_.path());

    const ProcessRun a = Drov({"init", "--all"}, A());
    EXPECT_EQ(a.exit_code, 0) << a.out << a.err;
    const ProcessRun b = Drov({"init", "--project"}, world_.path() / "B");
    EXPECT_EQ(b.exit_code, 0) << b.out << b.err;
  }

  fs::path Home() const { return world_.path() / "home"; }
  fs::path A() const { return world_.path() / "A"; }
  std::string Installed() const { return (Home() / ".local/bin/drov").string(); }

  ProcessRun Drov(std::vector<std::string> args, const fs::path& cwd, std::string input = "",
                  std::string program = "", bool drov_on_path = true) const {
    RunSpec spec;
    spec.argv = {program.empty() ? Installed() : program};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.cwd = cwd;
    spec.stdin_text = std::move(input);
    spec.env = AgentHomeEnvironment(
        Home(), (drov_on_path ? (Home() / ".local/bin").string() + ":" : std::string()) + "/usr/bin:/bin");
    return RunProcess(spec);
  }

  std::vector<std::string> Registered(const std::string& agent) const { return RegisteredRoots(Home(), agent); }

  TempDir world_;
  std::map<std::string, std::string> before_init_;
};

TEST_F(UninstallCommandTest, DryRunAndDeclinedPromptsChangeNothing) {
  // SQLite rewrites its shared-memory index whenever the database is read.
  auto files = [this] {
    auto snapshot = Snapshot(world_.path());
    snapshot.erase("home/.drov/drov.db-shm");
    return snapshot;
  };
  const auto installed = files();
  const ProcessRun dry = Drov({"uninstall", "--dry-run"}, A());
  EXPECT_EQ(dry.exit_code, 0) << dry.out << dry.err;
  EXPECT_TRUE(dry.out.starts_with("Dry run \u2014 no files will be removed.\n\n[claude]\n")) << dry.out;
  EXPECT_NE(dry.out.find("  (backup: " + (Home() / ".claude/settings.json.drov.bak").string() + ")"),
            std::string::npos);
  EXPECT_NE(dry.out.find("\nData: \u2713 " + (Home() / ".drov").string() + " would be removed\n"), std::string::npos);
  EXPECT_NE(dry.out.find("Binary: \u2713 would be removed  (" + Installed() + ", " +
                         (Home() / ".local/share/drov").string() + " would be removed)\n"),
            std::string::npos)
      << dry.out;
  EXPECT_EQ(ChangedPaths(installed, files()), std::vector<std::string>{});
  // Every line says what would happen; none reads as done, and none twice.
  std::set<std::string> seen;
  for (std::string_view line : common::SplitLines(dry.out)) {
    if (!line.starts_with("  ") && !line.starts_with("Data:") && !line.starts_with("Binary:")) continue;
    EXPECT_TRUE(seen.insert(std::string(line)).second) << line;
    const bool done = line.find(" deleted") != std::string::npos || line.find(" removed") != std::string::npos;
    EXPECT_TRUE(!done || line.find(" would be ") != std::string::npos) << line;
  }
  EXPECT_NE(dry.out.find("  \u2713 " + (Home() / ".claude/skills/drov").string() + " would be deleted\n"),
            std::string::npos)
      << dry.out;

  for (const char* answer : {"n\n", "", "yes\n"}) {
    SCOPED_TRACE(answer);
    const ProcessRun declined = Drov({"uninstall"}, A(), answer);
    EXPECT_EQ(declined.exit_code, 0);
    EXPECT_EQ(declined.out, kPrompt);
    EXPECT_EQ(ChangedPaths(installed, files()), std::vector<std::string>{});
  }
}

TEST_F(UninstallCommandTest, AStopRequestAtThePromptEndsItAtOnce) {
  // The prompt waits on a FIFO that stays open; a termination request must
  // end the process there and then, with nothing changed. The request is
  // sent once the prompt is out, however slowly the process starts.
  const auto installed = Snapshot(world_.path());
  RunSpec spec;
  spec.argv = {"/bin/sh", "-c",
               "cd \"$1\" && mkfifo in && { \"$0\" uninstall < in > out & pid=$!; exec 3>in; "
               "n=0; while [ ! -s out ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done; kill -TERM $pid; "
               "(sleep 5; kill -KILL $pid 2>/dev/null) & wait $pid; s=$?; cat out; echo \"status=$s\"; }",
               Installed(), (world_.path() / "fifo").string()};
  fs::create_directories(world_.path() / "fifo");
  spec.env = AgentHomeEnvironment(Home(), "/usr/bin:/bin");
  const ProcessRun run = RunProcess(spec);
  EXPECT_EQ(run.out, std::string(kPrompt) + "status=143\n") << run.err << run.exit_code;
  fs::remove_all(world_.path() / "fifo");
  EXPECT_EQ(ChangedPaths(installed, Snapshot(world_.path())), std::vector<std::string>{});
}

TEST_F(UninstallCommandTest, OneAgentOnlyFromEveryScope) {
  ASSERT_EQ(Registered("codex").size(), 2u);
  // Run without Drov on PATH: the hooks init wrote name the program by the
  // path it had then, and must still be found.
  const ProcessRun run = Drov({"uninstall", "--agent", "CODEX", "-y"}, A(), "", "", false);
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(run.out.starts_with("[codex]\n")) << run.out;
  EXPECT_EQ(run.out.find("[claude]"), std::string::npos);
  EXPECT_EQ(run.out.find("Data:"), std::string::npos);
  EXPECT_EQ(run.out.find("Binary:"), std::string::npos);
  for (const fs::path& folder : {Home() / ".codex", A() / ".codex", world_.path() / "B/.codex"}) {
    const std::string hooks = ReadFile(folder / "hooks.json");
    EXPECT_EQ(hooks.find("drov"), std::string::npos) << folder << hooks;
    EXPECT_EQ(ReadFile(folder / "config.toml").find("mcp_servers.drov"), std::string::npos) << folder;
  }
  EXPECT_EQ(ReadFile(A() / "AGENTS.md"), "Project rules.\n");
  EXPECT_FALSE(fs::exists(A() / "DROV.md"));
  EXPECT_TRUE(fs::exists(Home() / ".drov"));
  EXPECT_TRUE(fs::exists(Home() / ".local/share/drov/drov"));
  EXPECT_NE(ReadFile(Home() / ".claude/settings.json").find("drov hook"), std::string::npos);
  EXPECT_TRUE(Registered("codex").empty());
  EXPECT_EQ(Registered("claude").size(), 2u);
  EXPECT_EQ(Registered("pi").size(), 2u);

  const ProcessRun unknown = Drov({"uninstall", "--agent", "nope"}, A(), "y\n");
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.out, std::string(kPrompt) + "\n");
  EXPECT_EQ(unknown.err, "Agent 'nope' not found. Run `drov skill list` to see available harnesses.\n");
}

// Codex records the approval of a hook by its position: Drov's record goes,
// and the user hears that the hook after Drov's must be approved again.
TEST_F(UninstallCommandTest, CodexApprovalGoesAndALaterHookIsNamed) {
  const fs::path hooks = Home() / ".codex/hooks.json";
  std::string text = ReadFile(hooks);
  const std::string user_hook =
      R"({"matcher":"^Bash$","hooks":[{"type":"command","command":"/usr/local/bin/guard"}]})";
  text.insert(text.rfind(']'), ",\n" + user_hook);
  world_.Write("home/.codex/hooks.json", text);
  const std::string config = ReadFile(Home() / ".codex/config.toml");
  world_.Write("home/.codex/config.toml", config + "\n[hooks.state]\n\n[hooks.state.\"" + hooks.string() +
                                              ":pre_tool_use:0:0\"]\ntrusted_hash = \"sha256:ab\"\n");

  const ProcessRun run = Drov({"uninstall", "--agent", "codex", "-y"}, A());
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("  ! Codex approval of the Drov hook removed from " + (Home() / ".codex/config.toml").string()),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Codex will ask to approve the hooks listed after Drov's in " + hooks.string() + " again"),
            std::string::npos)
      << run.out;
  const std::string after = ReadFile(Home() / ".codex/config.toml");
  EXPECT_EQ(after.find("hooks.state"), std::string::npos) << after;
  EXPECT_EQ(after.find("sandbox_workspace_write"), std::string::npos) << after;  // init added it: gone
  EXPECT_TRUE(after.starts_with(kCodexConfig)) << after;
  EXPECT_NE(ReadFile(hooks).find("/usr/local/bin/guard"), std::string::npos);
}

TEST_F(UninstallCommandTest, EverythingGoesAndTheUsersFilesAreAsBefore) {
  const ProcessRun run = Drov({"uninstall"}, A(), "y\n");
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(run.out.starts_with(std::string(kPrompt) + "\n[claude]\n")) << run.out;
  EXPECT_NE(run.out.find("\nData: \u2713 " + (Home() / ".drov").string() + " removed\nBinary: \u2713 removed  ("),
            std::string::npos)
      << run.out;

  const auto after = Snapshot(world_.path());
  for (const auto& [path, content] : before_init_) {
    if (path == "home/.codex/config.toml" || path.starts_with("home/.local/share/drov") ||
        path == "home/.local/bin/drov") {
      continue;
    }
    ASSERT_TRUE(after.count(path)) << path;
    EXPECT_EQ(after.at(path), content) << path;
  }
  // The writable root stays (uninstall never takes it out); the rest is the user's.
  const std::string config = ReadFile(Home() / ".codex/config.toml");
  EXPECT_TRUE(config.starts_with(kCodexConfig)) << config;
  EXPECT_EQ(config.find("mcp_servers.drov"), std::string::npos);
  EXPECT_EQ(config.find("hooks"), std::string::npos) << config;
  for (const auto& [path, content] : after) {
    if (before_init_.count(path) || path.ends_with(".drov.bak")) continue;
    // What init created is gone, but for the writable root a project's
    // config.toml keeps, and its folder.
    if (path == "A/.codex" || path == "B/.codex") continue;
    ASSERT_TRUE(path == "A/.codex/config.toml" || path == "B/.codex/config.toml") << path << ": " << content;
    EXPECT_TRUE(content.find_first_not_of('\n') == content.find("[sandbox_workspace_write]\n")) << path << ": "
                                                                                                 << content;
    EXPECT_EQ(content.find("mcp_servers"), std::string::npos) << path << ": " << content;
  }
  EXPECT_FALSE(fs::exists(Home() / ".drov"));
  EXPECT_FALSE(fs::exists(Home() / ".local/share/drov"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Home() / ".local/bin/drov")));
  EXPECT_EQ(ReadFile(Home() / ".local/share/other/data"), "kept\n");
  EXPECT_TRUE(fs::exists(Home() / ".local/bin/other-tool"));
}

// A build or a copy of the user's own is no install: uninstall says it
// stays, and that is no failure.
TEST_F(UninstallCommandTest, ACopyRunFromElsewhereIsLeftAlone) {
  const fs::path copy = world_.path() / "copy" / "drov";
  fs::create_directories(copy.parent_path());
  fs::copy_file(DROV_BINARY, copy);
  const ProcessRun run = Drov({"uninstall", "-y"}, A(), "", copy.string());
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(run.out.ends_with("\nBinary: \u21B7 " + copy.string() +
                                " is not an installed copy (a build, or a copy of your own): left in place\n"))
      << run.out;
  EXPECT_FALSE(fs::exists(Home() / ".drov"));
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_TRUE(fs::exists(Home() / ".local/share/drov/drov"));
}

// What the user put in Drov's skill folder after init stays, and the folder
// with it; Drov's own document goes.
TEST_F(UninstallCommandTest, TheSkillFolderKeepsTheUsersFiles) {
  world_.Write("home/.claude/skills/drov/my-notes.md", "mine\n");
  const ProcessRun run = Drov({"uninstall", "-y"}, A());
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  const fs::path folder = Home() / ".claude/skills/drov";
  EXPECT_NE(run.out.find("  \u2713 " + (folder / "SKILL.md").string() + " deleted\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  \u2013 " + folder.string() +
                         " kept  (it holds files Drov did not write; Drov's own were deleted)\n"),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(fs::exists(folder / "SKILL.md"));
  EXPECT_EQ(ReadFile(folder / "my-notes.md"), "mine\n");
}

// Where Drov's own data directory cannot be written (an agent's sandbox),
// a run inside a project keeps its data in the project: out of git's sight,
// and gone with uninstall.
TEST_F(UninstallCommandTest, ADataDirectoryMadeInAProjectStaysOutOfGitAndGoesWithUninstall) {
  const fs::path c = world_.path() / "C";
  fs::create_directories(c);
  RunSpec git;
  git.argv = {"/usr/bin/git", "init", "-q", c.string()};
  ASSERT_EQ(RunProcess(git).exit_code, 0);
  // A file where the data directory belongs: nothing can be created there.
  fs::rename(Home() / ".drov", world_.path() / "saved-data");
  world_.Write("home/.drov", "not a folder");

  const ProcessRun wrapped = Drov({"-c", "echo hello"}, c);
  EXPECT_EQ(wrapped.exit_code, 0) << wrapped.err;
  EXPECT_TRUE(fs::exists(c / ".drov/data/drov.db"));
  EXPECT_EQ(ReadFile(c / ".drov/data/.gitignore"),
            "# Drov's data directory: kept out of git; `drov uninstall` removes it.\n*\n");
  git.argv = {"/usr/bin/git", "-C", c.string(), "status", "--porcelain", "--untracked-files=all"};
  const ProcessRun status = RunProcess(git);
  EXPECT_EQ(status.exit_code, 0);
  EXPECT_EQ(status.out, "");

  fs::remove(Home() / ".drov");
  fs::rename(world_.path() / "saved-data", Home() / ".drov");
  const ProcessRun dry = Drov({"uninstall", "--dry-run"}, c);
  EXPECT_NE(dry.out.find("\nData: \u2713 " + (c / ".drov/data").string() + " would be removed\n"), std::string::npos)
      << dry.out;
  EXPECT_TRUE(fs::exists(c / ".drov/data"));
  const ProcessRun run = Drov({"uninstall", "-y"}, c);
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("\nData: \u2713 " + (c / ".drov/data").string() + " removed\n"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(c / ".drov"));

  // A project's own .drov/data, without Drov's mark, is the user's.
  world_.Write("C/.drov/data/mine.txt", "mine\n");
  // The installed program went with the first uninstall: the built one runs.
  const ProcessRun again = Drov({"uninstall", "-y"}, c, "", DROV_BINARY);
  EXPECT_EQ(ReadFile(c / ".drov/data/mine.txt"), "mine\n");
  EXPECT_EQ(again.out.find((c / ".drov/data").string()), std::string::npos) << again.out;
}

}  // namespace
}  // namespace drov::testing

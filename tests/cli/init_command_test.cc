// drov init through the real binary, with HOME pointed at a temporary home
// folder holding the user's own agent settings.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "infrastructure/hooks/hook_test_support.h"
#include "cli/agent_home.h"
#include "test_support.h"

namespace drov::testing {
namespace {

namespace fs = std::filesystem;

// Carries a hook and an MCP server of the user's own. The hook must survive init, and the server
// `mine` must also turn up in the import step.
constexpr const char* kClaudeSettings =
    "{\n"
    "  \"hooks\": {\n"
    "    \"PreToolUse\": [\n"
    "      {\n"
    "        \"matcher\": \"Bash\",\n"
    "        \"hooks\": [\n"
    "          {\n"
    "            \"type\": \"command\",\n"
    "            \"command\": \"/usr/local/bin/guard\"\n"
    "          }\n"
    "        ]\n"
    "      }\n"
    "    ]\n"
    "  },\n"
    "  \"mcpServers\": {\n"
    "    \"mine\": {\n"
    "      \"command\": \"mine-server\",\n"
    "      \"args\": [\n"
    "        \"--stdio\"\n"
    "      ]\n"
    "    }\n"
    "  }\n"
    "}";
// The uneven spacing, the trailing comment and the array split over two lines would be lost if
// init parsed this file and wrote it out again. That makes a plain prefix comparison enough to
// show that the user's text was left alone.
constexpr const char* kCodexConfig =
    "# my Codex settings\n"
    "model   =   \"o3\"   # fast enough\n"
    "\n"
    "[mcp_servers.tools]\n"
    "command = \"tools-mcp\"\n"
    "args = [ \"a\",\n"
    "  \"b\" ]\n";
// Has one package already, so Drov's entry must be appended to a list that is not empty.
constexpr const char* kPiSettings = "{\n  \"packages\": [\n    \"npm:other\"\n  ]\n}";

/// A home folder with Claude Code, Codex and Pi set up by the user, a git
/// project, and `drov` on PATH.
class InitCommandTest : public ::testing::Test {
 protected:
  // Nothing is set up for either Copilot harness, and the expected output of a full init reports
  // both as not installed.
  InitCommandTest() {
    world_.Write("home/.claude/settings.json", kClaudeSettings);
    world_.Write("home/.codex/config.toml", kCodexConfig);
    world_.Write("home/.pi/agent/settings.json", kPiSettings);
    world_.Write("project/.git/HEAD", "ref: refs/heads/main\n");
    world_.Write("project/AGENTS.md", "Be brief.\n");
    fs::create_directories(world_.path() / "bin");
    // The link is named `drov` and its folder goes on the PATH that Drov() passes. Tests about a
    // program off the PATH build their own environment without this folder.
    fs::create_symlink(DROV_BINARY, world_.path() / "bin" / "drov");
    // A working folder outside the project, with no `.git` of its own, for runs that must not
    // detect a project root.
    fs::create_directories(world_.path() / "elsewhere");
  }

  fs::path Home() const { return world_.path() / "home"; }
  fs::path Project() const { return world_.path() / "project"; }

  ProcessRun Drov(std::vector<std::string> args, const fs::path& cwd, std::string input = "") const {
    RunSpec spec;
    spec.cwd = cwd;
    spec.stdin_text = std::move(input);
    spec.env = AgentHomeEnvironment(Home(), (world_.path() / "bin").string() + ":/usr/bin:/bin");
    return RunDrov(std::move(args), spec);
  }

  // Every file under the home folder and the project, the data directory left out.
  std::map<std::string, std::string> UserFiles() const {
    // The keys are paths relative to the temporary folder, such as "home/.codex/config.toml", and
    // the values are file contents, so comparing two maps finds added, removed and changed files
    // alike.
    std::map<std::string, std::string> files = Snapshot(world_.path());
    std::erase_if(files, [](const auto& entry) { return entry.first.starts_with("home/.drov"); });
    return files;
  }

  std::vector<std::string> Registered(const std::string& agent) const { return RegisteredRoots(Home(), agent); }

  // Holds the home folder, the project, `bin` and `elsewhere`. Each test gets a new one, so what
  // one test installs is never seen by another.
  TempDir world_;
};

// Follows one full install from its printed report to the files on disk, then repeats it to show
// that init can be run again without effect.
TEST_F(InitCommandTest, AllInstallsEveryAgentAndScopeThenImportsServers) {
  const ProcessRun run = Drov({"init", "--all"}, Project());
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const std::string home = Home().string();
  const std::string project = Project().string();
  // The whole report is compared, so the order counts too: storage, the user's scope for each
  // agent, the project's scope, then the import. Pi's two package files show as already in place
  // in the second scope, because both scopes share the copy under home/.drov that the first has
  // just written. The import runs last and therefore meets the four `drov` servers init has added
  // itself, two in Claude files and two in Codex files. It skips those and takes only `mine` and
  // `tools`.
  EXPECT_EQ(run.out,
            "[storage]\n"
            "  \u2713 Database provisioned\n"
            "[claude]\n"
            "  \u2713 Hook in " + home + "/.claude/settings.json\n"
            "  \u2713 File " + home + "/.claude/skills/drov/SKILL.md\n"
            "  \u2713 mcpServers.drov in " + home + "/.claude.json\n"
            "  \u2713 CLAUDE.md block [drov] in " + home + "/.claude/CLAUDE.md\n"
            "[copilot-vscode]\n"
            "  \u2013 Harness availability (harness not installed on this machine)\n"
            "[copilot-cli]\n"
            "  \u2013 Harness availability (harness not installed on this machine)\n"
            "[codex]\n"
            "  \u2713 Hook in " + home + "/.codex/hooks.json\n"
            "  \u2713 Config features.hooks in " + home + "/.codex/config.toml\n"
            "  \u2713 Config sandbox writable root in " + home + "/.codex/config.toml\n"
            "  \u2713 Config section [mcp_servers.drov] in " + home + "/.codex/config.toml\n"
            "  \u2713 AGENTS.md block [drov] in " + home + "/.codex/AGENTS.md\n"
            "  ! Codex runs the Drov hook only once you approve it: start `codex`, type `/hooks` and trust it "
            "(again after each change to the hook). Until then commands run uncompressed; `drov doctor` shows "
            "the approval.\n"
            "[pi]\n"
            "  \u2713 File " + home + "/.drov/pi-drov/package.json\n"
            "  \u2713 File " + home + "/.drov/pi-drov/index.js\n"
            "  \u2713 packages[] in " + home + "/.pi/agent/settings.json\n"
            "[claude]\n"
            "  \u2713 Hook in " + project + "/.claude/settings.local.json\n"
            "  \u2713 mcpServers.drov in " + project + "/.mcp.json\n"
            "[copilot-vscode]\n"
            "  \u2013 Harness availability (harness not installed on this machine)\n"
            "[copilot-cli]\n"
            "  \u2013 Harness availability (harness not installed on this machine)\n"
            "[codex]\n"
            "  \u2713 Hook in " + project + "/.codex/hooks.json\n"
            "  \u2713 Config features.hooks in " + project + "/.codex/config.toml\n"
            "  \u2713 Config sandbox writable root in " + project + "/.codex/config.toml\n"
            "  \u2713 Config section [mcp_servers.drov] in " + project + "/.codex/config.toml\n"
            "  \u2713 AGENTS.md block [drov] in " + project + "/AGENTS.md\n"
            "  ! Codex runs the Drov hook only once you approve it: start `codex`, type `/hooks` and trust it "
            "(again after each change to the hook). Until then commands run uncompressed; `drov doctor` shows "
            "the approval.\n"
            "[pi]\n"
            "  \u21B7 File " + home + "/.drov/pi-drov/package.json\n"
            "  \u21B7 File " + home + "/.drov/pi-drov/index.js\n"
            "  \u2713 packages[] in " + project + "/.pi/settings.json\n"
            "[mcp-import]\n"
            "  + imported mine\n"
            "  - skipped drov (Drov self-entry)\n"
            "  + imported tools\n"
            "  - skipped drov (Drov self-entry)\n"
            "  - skipped drov (Drov self-entry)\n"
            "  - skipped drov (Drov self-entry)\n"
            "Claude Code: Compressed: only the reading, building, testing and listing commands Drov wraps that your "
            "permission rules allow without asking (none yet), or all of them in bypass mode. Other commands run as "
            "without Drov; your permission rules are left unchanged.\n");
  EXPECT_EQ(run.err, "");

  // The user's own entries are still there, unchanged.
  const std::string settings = ReadFile(Home() / ".claude/settings.json");
  EXPECT_NE(settings.find("\"command\": \"/usr/local/bin/guard\""), std::string::npos);
  EXPECT_NE(settings.find("\"mine-server\""), std::string::npos);
  const std::string config = ReadFile(Home() / ".codex/config.toml");
  // Holds only if init puts its additions after the user's text and changes no byte before them.
  EXPECT_TRUE(config.starts_with(kCodexConfig)) << config;
  // The project is recorded under each agent that was set up in it. The Copilot list stays empty
  // since nothing was installed there.
  EXPECT_EQ(Registered("claude"), std::vector<std::string>{project});
  EXPECT_EQ(Registered("codex"), std::vector<std::string>{project});
  EXPECT_EQ(Registered("pi"), std::vector<std::string>{project});
  EXPECT_EQ(Registered("copilot-cli"), std::vector<std::string>{});

  // Every edited file still loads.
  for (const char* json : {"home/.claude/settings.json", "home/.claude.json", "home/.codex/hooks.json",
                           "home/.pi/agent/settings.json", "project/.mcp.json", "project/.codex/hooks.json"}) {
    // json.tool exits with an error on malformed input, so an independent parser judges the edited
    // files, not the code that wrote them.
    const ProcessRun check = RunProcess({{"python3", "-m", "json.tool", (world_.path() / json).string()}});
    EXPECT_EQ(check.exit_code, 0) << json << check.err;
  }
  for (const char* toml : {"home/.codex/config.toml", "project/.codex/config.toml"}) {
    // tomllib refuses a table or key defined twice, so this also catches a section appended where
    // one already existed. It needs Python 3.11 or later.
    const ProcessRun check = RunProcess(
        {{"python3", "-c", "import sys,tomllib; tomllib.load(open(sys.argv[1],'rb'))", (world_.path() / toml).string()}});
    EXPECT_EQ(check.exit_code, 0) << toml << check.err;
  }

  // A second run finds everything in place and changes nothing.
  const auto before = UserFiles();
  const ProcessRun again = Drov({"init", "--all"}, Project());
  EXPECT_EQ(again.exit_code, 0) << again.out;
  // The check mark stands for a step carried out and the curved arrow for one found already in
  // place. No hook may carry the first mark now, and the user's hook must carry the second.
  EXPECT_EQ(again.out.find("\u2713 Hook"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("  \u21B7 Hook in " + home + "/.claude/settings.json\n"), std::string::npos);
  EXPECT_EQ(UserFiles(), before);
}

// Here the snapshot covers the data directory as well, unlike UserFiles(), so a database created
// during a dry run would fail the test.
TEST_F(InitCommandTest, DryRunCreatesNothing) {
  const auto before = Snapshot(world_.path());
  const ProcessRun run = Drov({"init", "--all", "--dry-run"}, Project());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The first agent follows the heading directly, which leaves no room for a storage section:
  // provisioning is not even announced.
  EXPECT_TRUE(run.out.starts_with("Dry run \u2014 no files will be written.\n\n[claude]\n  \u2713 would install Hook in "))
      << run.out;
  EXPECT_EQ(run.out.find("[storage]"), std::string::npos);
  EXPECT_NE(run.out.find("  \u2713 would install Config section [mcp_servers.drov] in "), std::string::npos);
  // Nothing reads as done.
  EXPECT_EQ(run.out.find("  \u2713 Hook in "), std::string::npos) << run.out;
  EXPECT_EQ(Snapshot(world_.path()), before);
}

// The agent's name is given in capitals to show that its case does not matter. Without `--project`
// only the user's scope is installed, even inside a project, and the report ends by naming the
// project that was found.
TEST_F(InitCommandTest, GlobalInsideAProjectNamesIt) {
  const ProcessRun run = Drov({"init", "--agent", "PI"}, Project());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string package = Home().string() + "/.drov/pi-drov";
  EXPECT_EQ(run.out, "[storage]\n  \u2713 Database provisioned\n[pi]\n  \u2713 File " + package +
                         "/package.json\n  \u2713 File " + package + "/index.js\n  \u2713 packages[] in " +
                         Home().string() + "/.pi/agent/settings.json\nDetected project: " + Project().string() +
                         ". Run `drov init --project` to add project-local integration.\n");
  // Pi's settings name Drov's own package by its absolute path, and the
  // package calls the Drov that installed it.
  EXPECT_EQ(ReadFile(Home() / ".pi/agent/settings.json"),
            "{\n  \"packages\": [\n    \"npm:other\",\n    \"" + package + "\"\n  ]\n}");
  // The manifest must hold the path with its links resolved, so the expected value goes through
  // fs::canonical too. Comparing with DROV_BINARY as it stands would fail wherever that path
  // contains a link.
  const nlohmann::json manifest = nlohmann::json::parse(ReadFile(fs::path(package) / "package.json"));
  EXPECT_EQ(manifest["drov"]["program"], fs::canonical(DROV_BINARY).string());
}

// The root is given relative to the working folder and passes through `new`, which does not exist.
// It must therefore be shortened as text: elsewhere/new/../fresh/ becomes elsewhere/fresh, without
// the final slash. The folder has no `.git`, so a root given by hand needs no project marker.
TEST_F(InitCommandTest, AGivenProjectRootIsMadeAbsolute) {
  const std::string root = (world_.path() / "elsewhere" / "fresh").string();
  fs::create_directories(root);
  const ProcessRun run =
      Drov({"init", "--project", "--project-root", "new/../fresh/", "--agent", "claude"}, world_.path() / "elsewhere");
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("  \u2713 Hook in " + root + "/.claude/settings.local.json\n"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(root + "/.mcp.json"));
  // The registry must hold the same shortened form, as a single entry.
  EXPECT_EQ(Registered("claude"), std::vector<std::string>{root});
}

// Each case is a command line that init must turn down with exit code 1 and an exact message,
// before it provisions storage or edits a settings file.
TEST_F(InitCommandTest, RefusalsTouchNothing) {
  struct Case {
    std::vector<std::string> args;
    // Filled only for the dry run, whose heading is already printed by the time the project root
    // is checked.
    std::string out;
    std::string err;
  };
  const std::string outside = (world_.path() / "elsewhere").string();
  // The cases cover flags that exclude each other, a flag without the one it needs, an unknown
  // agent and roots that cannot be used. The last root does exist but is a file: from `elsewhere`,
  // ../home/.claude/settings.json leads to the user's settings, so a check for mere existence
  // would let it through.
  const std::vector<Case> cases = {
      {{"init", "--all", "--global"}, "", "`--all` cannot be combined with `--global` or `--project`.\n"},
      {{"init", "--all", "--project"}, "", "`--all` cannot be combined with `--global` or `--project`.\n"},
      {{"init", "--global", "--project"}, "",
       "Use `drov init --all` to install both global and project-local integration.\n"},
      {{"init", "--project-root", "x"}, "", "`--project-root` requires `--project` or `--all`.\n"},
      {{"init", "--agent", "nope"}, "", "Agent 'nope' not found. Run `drov skill list` to see available harnesses.\n"},
      {{"init", "--project"}, "",
       "No project root detected from " + outside +
           ". Run `drov init` for global setup, or pass `--project-root <path>`.\n"},
      // A mistyped root is never created.
      {{"init", "--project", "--project-root", "typo"}, "",
       "Project root " + outside + "/typo is not an existing folder. Pass the folder of an existing project to "
       "`--project-root`.\n"},
      {{"init", "--all", "--dry-run", "--project-root", "../home/.claude/settings.json"}, "Dry run \u2014 no files will be written.\n\n",
       "Project root " + Home().string() + "/.claude/settings.json is not an existing folder. Pass the folder of an "
       "existing project to `--project-root`.\n"},
  };
  // Taken once, as no case may change anything. Comparing inside the loop ties a stray file to the
  // case that made it.
  const auto before = Snapshot(world_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ProcessRun run = Drov(c.args, outside);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Snapshot(world_.path()), before);
  }
}

// Run from a build folder with no drov on PATH, init names that folder in
// every hook: it says so, and how to do better.
TEST_F(InitCommandTest, AProgramOffThePathIsNamedWithAWarning) {
  const fs::path build = world_.path() / "checkout" / "build" / "release" / "drov";
  fs::create_directories(build.parent_path());
  // A real copy and not a link, so resolving the program's path cannot lead back to DROV_BINARY.
  // It keeps the name `drov`, which sets this case apart from the renamed program tested further
  // down.
  fs::copy_file(DROV_BINARY, build);
  const std::string warning = "Warning: agents now run " + build.string() +
                              ", which is not on PATH: their hooks break when that folder moves or is rebuilt "
                              "elsewhere. Put drov on PATH first (e.g. `ln -s " + build.string() +
                              " ~/.local/bin/drov`, with ~/.local/bin on PATH), then run `drov init` again.\n";
  struct Case {
    std::string path;
    std::vector<std::string> extra;
    bool warned;
  };
  // The cases share one home folder and run in this order. The first installs the hook, so the
  // second shows that a dry run still warns when the hook is already there, and the third that the
  // warning depends on the PATH alone.
  const std::vector<Case> cases = {
      {"/usr/bin:/bin", {}, true},
      {"/usr/bin:/bin", {"--dry-run"}, true},
      {build.parent_path().string() + ":/usr/bin:/bin", {}, false},  // the build folder is on PATH
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.extra.empty() ? "" : " --dry-run"));
    RunSpec spec;
    spec.argv = {build.string(), "init", "--agent", "claude", "--skip-mcp-import"};
    spec.argv.insert(spec.argv.end(), c.extra.begin(), c.extra.end());
    spec.cwd = world_.path() / "elsewhere";
    spec.env = AgentHomeEnvironment(Home(), c.path);
    const ProcessRun run = RunProcess(spec);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    std::string expected = warning;
    // A dry run words the warning as a forecast: "agents now run ..." turns into "agents would run
    // ...". The 7 is the length of "now run".
    if (!c.extra.empty()) expected.replace(expected.find("now run"), 7, "would run");
    // The warning must be the very last text printed. The next check looks through the whole
    // output, so a warning in another place or wording cannot slip past when none is due.
    EXPECT_EQ(run.out.ends_with(expected), c.warned) << run.out;
    EXPECT_EQ(run.out.find("Warning:") != std::string::npos, c.warned) << run.out;
  }
}

// Pi's packages in its object form stay as they are, and Drov's own entry
// goes beside them; uninstall takes out only Drov's.
TEST_F(InitCommandTest, PiPackagesInTheirObjectFormAreKept) {
  // Mixes an object entry, a plain string and an unrelated `theme` key, and ends in a newline, so
  // that a rewrite which drops or reorders any of them shows up.
  const std::string settings =
      "{\n  \"packages\": [\n    {\n      \"source\": \"npm:pi-tools\",\n      \"extensions\": []\n    },\n"
      "    \"npm:other\"\n  ],\n  \"theme\": \"dark\"\n}\n";
  world_.Write("home/.pi/agent/settings.json", settings);
  const ProcessRun init = Drov({"init", "--agent", "pi"}, world_.path() / "elsewhere");
  EXPECT_EQ(init.exit_code, 0) << init.out << init.err;
  const std::string package = Home().string() + "/.drov/pi-drov";
  // The only difference from the original is a comma after "npm:other" and one new line with the
  // package path.
  EXPECT_EQ(ReadFile(Home() / ".pi/agent/settings.json"),
            "{\n  \"packages\": [\n    {\n      \"source\": \"npm:pi-tools\",\n      \"extensions\": []\n    },\n"
            "    \"npm:other\",\n    \"" + package + "\"\n  ],\n  \"theme\": \"dark\"\n}\n");
  const ProcessRun again = Drov({"init", "--agent", "pi"}, world_.path() / "elsewhere");
  // Init must recognise its own entry beside the object form and not add it a second time.
  EXPECT_NE(again.out.find("  \u21B7 packages[] in "), std::string::npos) << again.out;

  const ProcessRun un = Drov({"uninstall", "--agent", "pi", "-y"}, world_.path() / "elsewhere");
  EXPECT_EQ(un.exit_code, 0) << un.out << un.err;
  // Uninstall must also take back the comma that init added, or the text would not match byte for
  // byte.
  EXPECT_EQ(ReadFile(Home() / ".pi/agent/settings.json"), settings);
  // The backup still holds the text from before the first init, so neither the second init nor the
  // uninstall may leave a version with Drov's entry in its place.
  EXPECT_EQ(ReadFile(Home() / ".pi/agent/settings.json.drov.bak"), settings);
  EXPECT_FALSE(fs::exists(package));
}

// The program is called `drov-copy` and the PATH given has no `drov` from the test, so init has no
// command name it could write into a hook. It must stop there and leave the agent's files alone.
TEST_F(InitCommandTest, ARenamedProgramWithoutDrovOnThePathStopsWithAMessage) {
  const auto before = UserFiles();
  const fs::path renamed = world_.path() / "elsewhere" / "drov-copy";
  fs::copy_file(DROV_BINARY, renamed);
  RunSpec spec;
  spec.argv = {renamed.string(), "init", "--agent", "claude", "--skip-mcp-import"};
  spec.cwd = world_.path() / "elsewhere";
  spec.env = AgentHomeEnvironment(Home(), "/usr/bin:/bin");
  const ProcessRun run = RunProcess(spec);
  EXPECT_EQ(run.exit_code, 1);
  // Storage is provisioned before the install plan fails, so home/.drov exists afterwards. That is
  // why this test compares UserFiles() and not a full snapshot.
  EXPECT_EQ(run.out,
            "[storage]\n  \u2713 Database provisioned\n[claude]\n  ! Install plan (Cannot tell which drov program "
            "Claude Code should start: this program's path is unknown or not named drov, and no drov is on PATH. Run "
            "`drov init` with the installed drov.)\n");
  auto after = UserFiles();
  // The copy was made after `before` was taken, so it has to be removed before the two maps can be
  // equal.
  after.erase("elsewhere/drov-copy");
  EXPECT_TRUE(after == before);  // no printing: the map would hold the program's bytes
}

// Comments are not valid JSON, so the hook cannot be added without risking the user's text. The
// failure is confined to that step: the CLAUDE.md block is still installed, while the exit code of
// 1 reports that something went wrong.
TEST_F(InitCommandTest, ASettingsFileWithACommentIsReportedAndLeftAlone) {
  const std::string commented = "{\n  // my hooks\n  \"hooks\": {}\n}\n";
  world_.Write("home/.claude/settings.json", commented);
  const ProcessRun run = Drov({"init", "--agent", "claude"}, world_.path() / "elsewhere");
  EXPECT_EQ(run.exit_code, 1);
  // Stops after "Invalid JSON: " so that the parser's own wording is not fixed by the test.
  const std::string line = "  ! Hook in " + Home().string() + "/.claude/settings.json (Invalid JSON: ";
  EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  \u2713 CLAUDE.md block [drov] in "), std::string::npos);
  EXPECT_EQ(ReadFile(Home() / ".claude/settings.json"), commented);
}

TEST_F(InitCommandTest, StorageThatCannotBeCreatedStopsBeforeAnyAgent) {
  // A regular file under this name makes it impossible to create a directory there, whatever the
  // permissions of the user running the test.
  world_.Write("home/.drov", "a file where the data directory belongs");
  const auto before = Snapshot(world_.path());
  const std::string data = (Home() / ".drov").string();
  struct Case {
    std::string agent;
    std::string hint;
  };
  const std::string general =
      "\n  Drov could not provision its storage directory. Ensure this path exists and is writable:\n\n    " + data +
      "\n\n  You can also set a different storage path with `storage_path` in your Drov config.\n";
  // `CODEX` and `codex` differ only in case and get different advice, so a lookup that ignores
  // case must not be reused when the advice is chosen.
  const std::vector<Case> cases = {
      // Only the exact key "codex" gets the Codex form.
      {"CODEX", general},
      {"claude", "\n  Drov could not provision its storage directory. Ensure this path exists and is writable:\n\n    " +
                     data + "\n\n  You can also set a different storage path with `storage_path` in your Drov config.\n"},
      {"codex", "\n  If running inside a Codex sandbox, add " + data + " to writable roots in " + Home().string() +
                    "/.codex/config.toml:\n\n    sandbox_mode = \"workspace-write\"\n\n    [sandbox_workspace_write]\n"
                    "    writable_roots = [\n      \"" + data + "\"\n    ]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agent);
    const ProcessRun run = Drov({"init", "--agent", c.agent}, world_.path() / "elsewhere");
    EXPECT_EQ(run.exit_code, 1);
    // Not even the "[storage]" heading may appear, since the failure is reported on standard error
    // alone.
    EXPECT_EQ(run.out, "");
    // Only the ending is compared. Whatever precedes the advice is left open.
    ASSERT_TRUE(run.err.ends_with(c.hint)) << run.err;
    EXPECT_FALSE(run.err.empty());
    EXPECT_EQ(Snapshot(world_.path()), before);
  }
}

}  // namespace
}  // namespace drov::testing

// Runs install plans end to end through tests/tools/plan_runner on a folder
// that looks like a user's, and judges the edited files with python3's own
// JSON and TOML readers.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace drov::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Holds things that an edit could spoil: a number written 30.0, text beyond ASCII, and a hook of
// the user's own under the same event. The literal is split before "e" because a hex escape takes
// in the hex digits that follow it, and e is one.
const std::string kSettings =
    "{\n"
    "  \"permissions\": {\"allow\": [\"Bash(ls:*)\"]},\n"
    "  \"cleanupPeriodDays\": 30.0,\n"
    "  \"env\": {\"GREETING\": \"Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC\"},\n"
    "  \"hooks\": {\n"
    "    \"PreToolUse\": [\n"
    "      {\"matcher\": \"\", \"hooks\": [{\"type\": \"command\", \"command\": \"guard check\"}]}\n"
    "    ]\n"
    "  }\n"
    "}\n";

const std::string kClaudeMd = "# My rules\n\nBe brief.\n";

// Full of traps for a line-based edit: a multi-line string with blank lines and a line that looks
// like a table header, comments after values, and a second hooks = false under another table,
// which must not be taken for the one in [features].
const std::string kConfigToml =
    "# Codex settings\n"
    "model = \"o3\"\t# tab before the comment\n"
    "instructions = \"\"\"\n"
    "First paragraph.\n"
    "\n"
    "\n"
    "[not a table]\n"
    "\"\"\"\n"
    "\n"
    "[features]  # flags\n"
    "\tweb_search = true\n"
    "hooks = false  # was off\n"
    "\n"
    "[profiles.fast.features]\n"
    "hooks = false\n";

const std::string kAgentsMd = "Project notes.\n";

// Maps each path under root to its content, with a fixed mark for folders, so comparing two
// snapshots shows a file or folder that was added, removed or changed. Permissions and times are
// not part of it.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    out[fs::relative(entry.path(), root).string()] = entry.is_directory() ? "<dir>" : ReadFile(entry.path());
  }
  return out;
}

ProcessRun RunPlanRunner(std::vector<std::string> args) {
  args.insert(args.begin(), DROV_PLAN_RUNNER);
  return RunProcess(RunSpec{args, {}, {}, ""});
}

// Statuses come in the order of the plan's operations, so tests compare them by position. A plan
// given as a file is reported under the key "plan". EXPECT is used because the fatal ASSERT macros
// cannot stand in a function that returns a value.
std::vector<std::string> Statuses(const ProcessRun& run) {
  std::vector<std::string> out;
  const Json report = Json::parse(run.out);
  EXPECT_EQ(report["HarnessKey"], "plan");
  for (const Json& entry : report["Entries"]) out.push_back(entry["Status"].get<std::string>());
  return out;
}

// Lays out a home where Claude and Codex files already exist, and writes a plan of nine operations
// to p.json. Two of them edit settings.json and three edit config.toml, so a later one has to work
// on what the one before it left.
class PlanRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = dir_.path() / "home";
    dir_.Write("home/.claude/settings.json", kSettings);
    dir_.Write("home/.claude/CLAUDE.md", kClaudeMd);
    dir_.Write("home/.codex/config.toml", kConfigToml);
    dir_.Write("home/.codex/AGENTS.md", kAgentsMd);
    plan_ = dir_.path() / "p.json";
    const std::string h = home_.string();
    Json plan = Json::array();
    plan.push_back({{"case", "PatchJsonHook"},
                    {"FilePath", h + "/.claude/settings.json"},
                    {"HookEventName", "PreToolUse"},
                    {"HookJson", R"({"matcher":"","hooks":[{"type":"command","command":"drov hook","timeout":5}]})"}});
    plan.push_back({{"case", "PatchJsonObject"},
                    {"FilePath", h + "/.claude/settings.json"},
                    {"TopLevelKey", "mcpServers"},
                    {"ObjectKey", "drov"},
                    {"ObjectJson", R"({"type":"stdio","command":"drov","args":["serve"]})"}});
    plan.push_back({{"case", "InjectFencedBlock"},
                    {"FilePath", h + "/.claude/CLAUDE.md"},
                    {"Marker", "drov"},
                    {"Content", "## Drov\n\nRun `drov doctor`."},
                    {"CreateIfMissing", true}});
    // The skills folder does not exist yet, so this step has to create the folders on the way.
    plan.push_back({{"case", "WriteFile"}, {"FilePath", h + "/.claude/skills/drov/SKILL.md"}, {"Content", "# Skill\n"}});
    plan.push_back({{"case", "EnsureCodexHooksFeature"}, {"FilePath", h + "/.codex/config.toml"}});
    plan.push_back({{"case", "EnsureCodexWritableRoot"},
                    {"FilePath", h + "/.codex/config.toml"},
                    {"WritableRoot", h + "/.drov"}});
    plan.push_back({{"case", "PatchTomlSection"},
                    {"FilePath", h + "/.codex/config.toml"},
                    {"SectionPath", "mcp_servers.drov"},
                    {"Content", "command = \"/opt/my tools/drov\"\nargs = [\"serve\"]"}});
    plan.push_back(
        {{"case", "InjectLine"}, {"FilePath", h + "/.codex/AGENTS.md"}, {"Line", "@DROV.md"}, {"CreateIfMissing", true}});
    plan.push_back({{"case", "NotSupported"}, {"Message", "Configure it by hand"}});
    dir_.Write("p.json", plan.dump(2));
  }

  // Passes the home folder as sys.argv[1]. A failed assert in the script ends python3 with a
  // nonzero exit code and puts the shown value into err.
  ProcessRun Python(const std::string& script) {
    return RunProcess(RunSpec{{"python3", "-c", script, home_.string()}, {}, {}, ""});
  }

  TempDir dir_;
  fs::path home_;
  fs::path plan_;
};

// Three runs of one plan: a dry run that reports but changes nothing, a real run with the same
// statuses, and a second real run that finds its work done. Statuses line up with the plan, so the
// fifth belongs to the hooks switch and the ninth to the unsupported step.
TEST_F(PlanRunnerTest, DryRunThenRealRunThenRerun) {
  const auto before = Snapshot(home_);
  const ProcessRun dry = RunPlanRunner({"install", "--dry-run", "--plan", plan_.string()});
  ASSERT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_EQ(Snapshot(home_), before);
  // The user's "hooks = false" stays, with a warning.
  const std::vector<std::string> expected = {"Installed", "Installed", "Installed", "Installed", "Warning",
                                             "Installed", "Installed", "Installed", "Skipped"};
  EXPECT_EQ(Statuses(dry), expected);

  const ProcessRun real = RunPlanRunner({"install", "--plan", plan_.string()});
  ASSERT_EQ(real.exit_code, 0) << real.err;
  EXPECT_EQ(Statuses(real), Statuses(dry));

  // The user's keys and values survive, read by independent parsers.
  const ProcessRun check = Python(R"PY(
import json, sys, tomllib
home = sys.argv[1]
s = json.load(open(home + "/.claude/settings.json", encoding="utf-8"))
assert s["permissions"] == {"allow": ["Bash(ls:*)"]}, s
assert s["env"]["GREETING"] == "Gr\u00fc\u00dfe \u2014 \u65e5\u672c", s
pre = s["hooks"]["PreToolUse"]
assert pre[0] == {"matcher": "", "hooks": [{"type": "command", "command": "guard check"}]}, pre
assert pre[1]["hooks"][0]["command"] == "drov hook", pre
assert s["mcpServers"]["drov"]["args"] == ["serve"], s
c = tomllib.load(open(home + "/.codex/config.toml", "rb"))
assert c["model"] == "o3", c
assert c["instructions"] == "First paragraph.\n\n\n[not a table]\n", repr(c["instructions"])
assert c["features"] == {"web_search": True, "hooks": False}, c
assert c["profiles"]["fast"]["features"]["hooks"] is False, c
assert c["sandbox_workspace_write"]["writable_roots"] == [home + "/.drov"], c
assert c["mcp_servers"]["drov"] == {"command": "/opt/my tools/drov", "args": ["serve"]}, c
assert "sandbox_mode" not in c, c
)PY");
  EXPECT_EQ(check.exit_code, 0) << check.err;

  EXPECT_EQ(ReadFile(home_ / ".claude/CLAUDE.md"),
            kClaudeMd + "\n<!-- drov -->\n## Drov\n\nRun `drov doctor`.\n<!-- /drov -->\n");
  EXPECT_EQ(ReadFile(home_ / ".codex/AGENTS.md"), kAgentsMd + "\n@DROV.md\n");
  // Lines the edits did not touch keep their exact text.
  const std::string toml = ReadFile(home_ / ".codex/config.toml");
  // The search text has two spaces and a hash, so it finds the line under [features] and not the
  // one under [profiles.fast.features]. The text before it must be unchanged byte for byte.
  EXPECT_TRUE(toml.starts_with(kConfigToml.substr(0, kConfigToml.find("hooks = false  #"))));
  EXPECT_NE(toml.find("hooks = false  # was off\n"), std::string::npos);

  const auto installed = Snapshot(home_);
  const ProcessRun again = RunPlanRunner({"install", "--plan", plan_.string()});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  const std::vector<std::string> present = {"AlreadyPresent", "AlreadyPresent", "AlreadyPresent",
                                            "AlreadyPresent", "Warning",        "AlreadyPresent",
                                            "AlreadyPresent", "AlreadyPresent", "Skipped"};
  EXPECT_EQ(Statuses(again), present);
  // Covers the whole home, so a repeated block or a new file left beside the others would show up
  // here.
  EXPECT_EQ(Snapshot(home_), installed);
}

// A dry run words the entry as "would install" but gives the status Installed, as a real run does.
// Index 8 is the unsupported step, whose message lands in Detail.
TEST_F(PlanRunnerTest, ReportsEntriesByName) {
  const ProcessRun run = RunPlanRunner({"install", "--dry-run", "--plan", plan_.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Json report = Json::parse(run.out);
  EXPECT_EQ(report["Entries"][0], (Json{{"Description", "would install Hook in " + (home_ / ".claude/settings.json").string()},
                                        {"Status", "Installed"}}));
  EXPECT_EQ(report["Entries"][8],
            (Json{{"Description", "Install"}, {"Status", "Skipped"}, {"Detail", "Configure it by hand"}}));
}

// The rows fail for different reasons: no file at all, broken JSON, an object instead of an array,
// an unknown operation, and an InjectLine that lacks CreateIfMissing. Such errors end the runner
// with code 2, a message on stderr and nothing on stdout, unlike a failed step, which is reported
// as an entry.
TEST_F(PlanRunnerTest, UnreadablePlans) {
  const std::vector<std::pair<std::string, std::string>> plans = {
      {"missing.json", ""},
      {"bad.json", "{"},
      {"object.json", "{}"},
      {"unknown.json", R"([{"case":"Frobnicate"}])"},
      {"field.json", R"([{"case":"InjectLine","FilePath":"/x","Line":"y"}])"},
  };
  for (const auto& [name, text] : plans) {
    SCOPED_TRACE(name);
    // Empty text leaves the file uncreated, which is the missing.json case.
    if (!text.empty()) dir_.Write(name, text);
    const ProcessRun run = RunPlanRunner({"install", "--plan", (dir_.path() / name).string()});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find("plan_runner: "), std::string::npos);
  }
}

TEST_F(PlanRunnerTest, AWriteThatFailsHalfWayLeavesEveryFileAsItWas) {
  // A file-size limit makes each write stop part of the way; SIGXFSZ is
  // ignored so the write reports the failure instead of killing the process.
  const std::string big(200000, 'x');
  const std::string h = home_.string();
  Json plan = Json::array();
  plan.push_back({{"case", "WriteFile"}, {"FilePath", h + "/.claude/CLAUDE.md"}, {"Content", big}});
  plan.push_back({{"case", "PatchJsonObject"},
                  {"FilePath", h + "/.claude/settings.json"},
                  {"TopLevelKey", "big"},
                  {"ObjectKey", "x"},
                  {"ObjectJson", "\"" + big + "\""}});
  plan.push_back({{"case", "InjectLine"}, {"FilePath", h + "/.codex/AGENTS.md"}, {"Line", big}, {"CreateIfMissing", false}});
  plan.push_back({{"case", "PatchTomlSection"},
                  {"FilePath", h + "/.codex/config.toml"},
                  {"SectionPath", "big"},
                  {"Content", "x = \"" + big + "\""}});
  dir_.Write("big.json", plan.dump());
  const auto before = Snapshot(home_);
  // The shell gets the runner as $0 and the plan as $1, so neither path has to be quoted into the
  // script. The ignored signal and the limit both survive exec. ulimit -f counts blocks: 64 of
  // them are 32768 bytes at 512 each or 65536 at 1024, and either is far below the 200000 bytes of
  // big.
  const ProcessRun run = RunProcess(RunSpec{
      {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\" install --plan \"$1\"", DROV_PLAN_RUNNER,
       (dir_.path() / "big.json").string()},
      {},
      {},
      ""});
  // Failed steps do not change the exit code; they show in the entries.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Json report = Json::parse(run.out);
  ASSERT_EQ(report["Entries"].size(), 4u);
  for (const Json& entry : report["Entries"]) {
    EXPECT_EQ(entry["Status"], "Error") << entry.dump();
  }
  // Also rules out a half-written helper file left behind in the home.
  EXPECT_EQ(Snapshot(home_), before);
}

}  // namespace
}  // namespace drov::testing

namespace drov::testing {
namespace {

/// Agents' own plans run through plan_runner, with `drov` on the search path
/// in a folder whose name holds a space.
class AgentPlanRunnerTest : public ::testing::Test {
 protected:
  // The initializers of home_ and bin_ compute both paths from dir_ before this body runs. The
  // home starts empty, so what a test finds there was written by the runner.
  AgentPlanRunnerTest() {
    fs::create_directories(home_);
    fs::create_directories(bin_);
    fs::copy_file(DROV_BINARY, bin_ / "drov");
  }

  ProcessRun Install(const std::string& agent, std::vector<std::string> extra = {}) {
    return Run("install", agent, std::move(extra));
  }
  ProcessRun Run(const std::string& verb, const std::string& agent, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {DROV_PLAN_RUNNER, verb, "--agent", agent};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // HOME and PATH lead into the temporary folder, with the system folders after bin_. CODEX_HOME
    // is removed so that a value from the tester's own shell cannot redirect the files. The
    // storage path names a data folder that the fixture does not create.
    return RunProcess(RunSpec{argv,
                              {{"HOME", home_.string()},
                               {"PATH", bin_.string() + ":/usr/bin:/bin"},
                               {"CODEX_HOME", std::nullopt},
                               {"DROV_STORAGE_PATH", (dir_.path() / "data").string()}},
                              dir_.path(),
                              ""});
  }

  TempDir dir_;
  fs::path home_ = dir_.path() / "home";
  fs::path bin_ = dir_.path() / "my tools";
};

// shlex.split undoes the shell quoting of the hook command, so the path with a space must come
// back as one word, while the TOML table holds the same path plain.
TEST_F(AgentPlanRunnerTest, CodexNamesTheProgramOnThePath) {
  const ProcessRun run = Install("codex");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Json report = Json::parse(run.out);
  EXPECT_EQ(report["HarnessKey"], "codex");
  for (const Json& entry : report["Entries"]) EXPECT_EQ(entry["Status"], "Installed") << entry.dump();

  const ProcessRun check = RunProcess(RunSpec{{"python3", "-c", R"PY(
import json, shlex, sys, tomllib
home, program, data = sys.argv[1:4]
hooks = json.load(open(home + "/.codex/hooks.json"))
command = hooks["hooks"]["PreToolUse"][0]["hooks"][0]["command"]
assert shlex.split(command) == [program, "hook", "--agent", "codex"], command
config = tomllib.load(open(home + "/.codex/config.toml", "rb"))
assert config["mcp_servers"]["drov"] == {"command": program, "args": ["serve"]}, config
assert config["features"]["hooks"] is True, config
assert config["sandbox_workspace_write"]["writable_roots"] == [data], config
)PY", home_.string(), (bin_ / "drov").string(), (dir_.path() / "data").string()},
                                              {}, {}, ""});
  EXPECT_EQ(check.exit_code, 0) << check.err;
  // The rules themselves, in a marked block: Codex expands no "@file" include.
  const std::string agents = ReadFile(home_ / ".codex/AGENTS.md");
  // The file is new, so the marker stands at its very start with no blank line before it.
  EXPECT_TRUE(agents.starts_with("<!-- drov -->\n# Drov Rules\n")) << agents;
  EXPECT_TRUE(agents.ends_with("\n<!-- /drov -->\n")) << agents;
  EXPECT_FALSE(fs::exists(home_ / ".codex/DROV.md"));
  EXPECT_FALSE(fs::exists(dir_.path() / "data"));  // building the plan created no data directory
}

// Installs, checks that a dry uninstall changes nothing, then uninstalls for real. Both config
// files end up empty rather than deleted: hooks.json parses to {} and config.toml to an empty
// table, so the parent objects and tables that the install made are gone too.
TEST_F(AgentPlanRunnerTest, CodexUninstallTakesBackWhatInstallWrote) {
  ASSERT_EQ(Install("codex").exit_code, 0);
  const auto installed = Snapshot(home_);
  const ProcessRun dry = Run("uninstall", "codex", {"--dry-run"});
  ASSERT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_EQ(Snapshot(home_), installed);

  const ProcessRun run = Run("uninstall", "codex");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Json report = Json::parse(run.out);
  EXPECT_EQ(report["HarnessKey"], "codex");
  std::vector<std::string> statuses;
  for (const Json& entry : report["Entries"]) statuses.push_back(entry["Status"].get<std::string>());
  // Approval record (none), four hook variants, MCP table, feature switch,
  // writable root, rules block, and the DROV.md and include line of earlier
  // versions (none).
  EXPECT_EQ(statuses, (std::vector<std::string>{"NotPresent", "Removed", "NotPresent", "NotPresent", "NotPresent",
                                                "Removed", "Removed", "Removed", "Removed", "NotPresent",
                                                "NotPresent"}));
  const ProcessRun check = RunProcess(RunSpec{{"python3", "-c", R"PY(
import json, sys, tomllib
home = sys.argv[1]
assert json.load(open(home + "/.codex/hooks.json")) == {}
config = tomllib.load(open(home + "/.codex/config.toml", "rb"))
assert config == {}, config
)PY", home_.string()}, {}, {}, ""});
  EXPECT_EQ(check.exit_code, 0) << check.err;
  EXPECT_FALSE(fs::exists(home_ / ".codex/DROV.md"));
  EXPECT_EQ(ReadFile(home_ / ".codex/AGENTS.md"), "");  // it held only Drov's block
  // A copy of the config file stays beside it after the uninstall.
  EXPECT_TRUE(fs::exists(home_ / ".codex/config.toml.drov.bak"));
}

TEST_F(AgentPlanRunnerTest, ClaudeWritesTheHookTheSkillAndTheBlock) {
  const ProcessRun run = Install("claude");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Json settings = Json::parse(ReadFile(home_ / ".claude/settings.json"));
  // The runner is no drov: the entries name the drov on the search path.
  const std::string program = (bin_ / "drov").string();
  // The hook command is shell text and quotes the path; the server entry below has the path bare,
  // with serve as a separate argument.
  EXPECT_EQ(settings["hooks"]["PreToolUse"][0],
            (Json{{"matcher", ""},
                  {"hooks", Json::array({{{"type", "command"}, {"command", "'" + program + "' hook"}, {"timeout", 5}}})}}));
  EXPECT_EQ(Json::parse(ReadFile(home_ / ".claude.json"))["mcpServers"]["drov"],
            (Json{{"type", "stdio"}, {"command", program}, {"args", Json::array({"serve"})}}));
  const std::string block = ReadFile(home_ / ".claude/CLAUDE.md");
  EXPECT_TRUE(block.starts_with("<!-- drov -->\n## Drov \u2014 Command Compression\n")) << block;
  EXPECT_TRUE(block.ends_with("Run `drov doctor` to verify setup.\n<!-- /drov -->\n")) << block;
  const ProcessRun full = RunDrov({"skill", "show", "--full"});
  // The command prints the skill text with one more newline at its end, so that newline is added
  // to the file's side.
  EXPECT_EQ(ReadFile(home_ / ".claude/skills/drov/SKILL.md") + "\n", full.out);

  // --project-root switches to project scope. The proj folder does not exist before, so the run
  // has to create it along with .claude.
  const ProcessRun project = Install("claude", {"--project-root", (dir_.path() / "proj").string()});
  ASSERT_EQ(project.exit_code, 0) << project.err;
  EXPECT_TRUE(fs::exists(dir_.path() / "proj/.claude/settings.local.json"));
  EXPECT_TRUE(fs::exists(dir_.path() / "proj/.mcp.json"));
}

// An agent without install support is no error: exit code 0, one Skipped entry and an empty home.
// Code 2 is for arguments the runner does not accept, here an unknown agent, and --agent given
// together with --plan.
TEST_F(AgentPlanRunnerTest, CopilotIsNotSupportedAndWritesNothing) {
  const ProcessRun run = Install("copilot-cli");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Json::parse(run.out),
            (Json{{"HarnessKey", "copilot-cli"},
                  {"Entries", Json::array({Json{{"Description", "Install"},
                                                {"Status", "Skipped"},
                                                {"Detail", "Copilot CLI hooks must be configured in ~/.copilot/settings.json or the project's .github/hooks/*.json"}}})}}));
  EXPECT_TRUE(fs::is_empty(home_));
  EXPECT_EQ(Install("nope").exit_code, 2);
  EXPECT_EQ(Install("pi", {"--plan", "x"}).exit_code, 2);
}

}  // namespace
}  // namespace drov::testing

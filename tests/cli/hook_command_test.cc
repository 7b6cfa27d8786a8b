#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/fake_agent.h"
#include "test_support.h"

extern char** environ;

namespace drov::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kClaudeBash =
    R"({"hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"git status","description":"d"}})";

/// Runs `drov hook` in a sandbox home and working directory, with none of
/// the test's own DROV_ variables.
class HookCommandTest : public ::testing::Test {
 protected:
  HookCommandTest() {
    fs::create_directories(temp_.path() / "home");
    fs::create_directories(temp_.path() / "work");
    // The hook stops reading at its cap; writing the rest must fail, not kill the test.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous_pipe_);
  }
  ~HookCommandTest() override { sigaction(SIGPIPE, &previous_pipe_, nullptr); }

  ProcessRun Hook(const std::string& stdin_text, std::vector<std::string> args = {},
                  std::map<std::string, std::string> vars = {}) {
    RunSpec spec;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string name(*e);
      name = name.substr(0, name.find('='));
      if (name.size() >= 5 && (name.substr(0, 5) == "DROV_" || name.substr(0, 5) == "drov_"))
        spec.env[name] = std::nullopt;
      if (name.starts_with("CLAUDE")) spec.env[name] = std::nullopt;
    }
    spec.env["HOME"] = (temp_.path() / "home").string();
    spec.env["DROV_STORAGE_PATH"] = std::nullopt;
    // As installed: the agent's shell finds `drov` on its search path, and
    // the programs the cases name (only those: whatever else the machine
    // has, a `drov` of the user's among them, changes nothing).
    spec.env["PATH"] = std::filesystem::path(DROV_BINARY).parent_path().string() + ":" + StandIns();
    for (auto& [name, value] : vars) spec.env[name] = value;
    spec.cwd = temp_.path() / "work";
    spec.stdin_text = stdin_text;
    args.insert(args.begin(), "hook");
    spec.argv = UnderClaudeAgent(temp_.path(), args, agent_arguments_);
    return RunProcess(spec);
  }

  /// The programs the cases run, and nothing else.
  std::string StandIns() const {
    return MakeStandIns(temp_.path() / "stand-ins",
                        {"git", "npm", "cargo", "ls", "rm", "make", "cat", "head", "find", "timeout", "nice"})
        .string();
  }

  /// Claude Code's user settings in the sandbox home.
  void WriteUserSettings(const std::string& json) {
    temp_.Write("home/.claude/settings.json", json);
  }

  TempDir temp_;
  struct sigaction previous_pipe_ {};
  /// The command line of the agent the hook runs under.
  std::vector<std::string> agent_arguments_;
};

std::string ClaudeAllow(const std::string& updated_input) {
  return R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow",)"
         R"("permissionDecisionReason":"drov: output compressed","updatedInput":)" +
         updated_input + "}}\n";
}

std::string CodexDeny(const std::string& reason) {
  return R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":")" +
         reason + "\"}}\n";
}

TEST_F(HookCommandTest, RewritesAClaudeCodeShellCommand) {
  WriteUserSettings(R"j({"permissions":{"allow":["Bash(git status)"]}})j");
  ProcessRun run = Hook(kClaudeBash);
  EXPECT_EQ(run.out, ClaudeAllow(R"({"command":"drov git status","description":"d"})"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);

  // Named explicitly, in any letter case.
  EXPECT_EQ(Hook(kClaudeBash, {"--agent", "CLAUDE"}).out, run.out);

  // Drov started by its full path and not on the agent's search path: the
  // rewritten line names it by that path, or the agent's shell would not
  // find it.
  EXPECT_EQ(Hook(kClaudeBash, {}, {{"PATH", StandIns()}}).out,
            ClaudeAllow(R"({"command":")" + std::string(DROV_BINARY) +
                        R"( git status","description":"d"})"));
}

TEST_F(HookCommandTest, NonAsciiTextIsEscapedAndANonAsciiCommandPasses) {
  WriteUserSettings(R"j({"permissions":{"allow":["Bash(git log:*)"]}})j");
  ProcessRun run = Hook(
      "{\"hook_event_name\":\"PreToolUse\",\"tool_name\":\"Bash\",\"tool_input\":{\"command\":"
      "\"git log\",\"description\":\"caf\xC3\xA9\"}}");
  EXPECT_EQ(run.out, ClaudeAllow(R"({"command":"drov git log","description":"caf\u00E9"})"));
  // A command with a character outside printable ASCII is no plain line.
  run = Hook(
      "{\"hook_event_name\":\"PreToolUse\",\"tool_name\":\"Bash\",\"tool_input\":{\"command\":"
      "\"git log --grep=caf\xC3\xA9\"}}");
  EXPECT_EQ(run.out, "");
}

TEST_F(HookCommandTest, CommandsTheRewriteServiceLeavesAlonePrintNothing) {
  fs::create_directories(temp_.path() / "home" / ".drov");
  struct Case {
    const char* name;
    std::string command;
    std::map<std::string, std::string> vars;
  };
  const std::vector<Case> cases = {
      {"already drov", "drov git status", {}},
      {"disabled", "git status", {{"DROV_ENABLED", "false"}}},
      {"excluded", "git status", {{"DROV_EXCLUDE_COMMANDS__0", "git"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string payload =
        R"({"hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":")" +
        c.command + "\"}}";
    ProcessRun run = Hook(payload, {}, c.vars);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
  }
}

TEST_F(HookCommandTest, ACompoundLineIsRewrittenAsAWhole) {
  ProcessRun run = Hook(
      R"({"hook_event_name":"PreToolUse","tool_name":"Bash","permission_mode":"bypassPermissions",)"
      R"("tool_input":{"command":"git status && git diff"}})");
  EXPECT_EQ(run.out, ClaudeAllow(R"({"command":"drov git status && )"
                                 R"(drov git diff"})"));
  EXPECT_EQ(run.exit_code, 0);
}

// Claude Code runs an "allow" reply unasked, so a rewrite is allowed only
// where the user's own rules would have let the original line run.
TEST_F(HookCommandTest, ClaudeCodeRewritesOnlyWhatTheUsersRulesAllow) {
  WriteUserSettings(
      R"j({"permissions":{"allow":["Bash(git status)","Bash(npm test:*)","Bash(cargo build)"],)j"
      R"j("deny":["Bash(rm -rf:*)"]}})j");
  struct Case {
    std::string tool_input;
    std::string members;                 // further top-level members of the payload
    std::optional<std::string> command;  // the rewritten command; absent: nothing printed
  };
  const Case cases[] = {
      {R"({"command":"git status"})", "", "drov git status"},
      {R"({"command":"npm test --silent"})", "", "drov -c 'npm test --silent'"},
      {R"({"command":"rm -rf build"})", "", std::nullopt},
      {R"({"command":"git status && rm -rf x"})", "", std::nullopt},
      {R"({"command":"ls -la"})", "", std::nullopt},
      {R"({"command":"ls -la"})", R"("permission_mode":"bypassPermissions",)", "drov -c 'ls -la'"},
      {R"({"command":"rm -rf build"})", R"("permission_mode":"bypassPermissions",)", std::nullopt},
      // The agent keeps its own time-out for the call.
      {R"({"command":"cargo build","timeout":300000})", "", "drov -c 'cargo build'"},
      // A shell function of the user's stays in the user's shell.
      {R"({"command":"greet world"})", R"("permission_mode":"bypassPermissions",)", std::nullopt},
      {R"({"command":"cargo build","run_in_background":true})", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool_input + c.members);
    ProcessRun run = Hook(R"({"hook_event_name":"PreToolUse","tool_name":"Bash",)" + c.members +
                          R"("tool_input":)" + c.tool_input + "}");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
    if (!c.command) {
      EXPECT_EQ(run.out, "");
      continue;
    }
    auto updated = nlohmann::ordered_json::parse(c.tool_input);
    updated["command"] = *c.command;
    EXPECT_EQ(run.out, ClaudeAllow(updated.dump()));
  }
}

// The agent applies rules the settings files do not hold: its command line,
// and a cloned project's allow rules only once the folder is trusted. A
// rewrite would make its deny rules miss, so none is answered where they
// may apply, and none where the agent's process cannot be found.
TEST_F(HookCommandTest, ClaudeCodeRewritesNothingTheAgentsOwnRulesWouldStop) {
  const std::string bypass = R"("permission_mode":"bypassPermissions",)";
  const std::string line = R"({"command":"git status && make"})";
  auto hook = [&](const std::string& members, const std::string& tool_input) {
    return Hook(R"({"hook_event_name":"PreToolUse","tool_name":"Bash",)" + members +
                R"("tool_input":)" + tool_input + "}");
  };
  EXPECT_EQ(hook(bypass, line).out, ClaudeAllow(R"j({"command":"drov git status && drov -c 'make'"})j"));
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--disallowedTools", "Bash(make:*)"},
           {"-p", "go", "--disallowed-tools=Bash(make:*)"},
           {"--settings", R"j({"permissions":{"deny":["Bash(make:*)"]}})j"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    agent_arguments_ = arguments;
    ProcessRun run = hook(bypass, line);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
  // A command line longer than can be read whole may hold such a rule
  // anywhere: 300 KiB of other options before it.
  agent_arguments_ = {"--append-system-prompt", std::string(100 * 1024, 'x'), "--model", std::string(100 * 1024, 'y'),
                      "--name", std::string(100 * 1024, 'z')};
  EXPECT_EQ(hook(bypass, line).out, "");
  agent_arguments_ = {"--append-system-prompt", std::string(100 * 1024, 'x')};
  EXPECT_NE(hook(bypass, line).out, "");

  agent_arguments_ = {"--allowedTools", "Bash(git status:*)"};
  EXPECT_EQ(hook("", R"({"command":"git status"})").out,
            ClaudeAllow(R"({"command":"drov git status"})"));
  agent_arguments_.clear();

  // A cloned project allowing `make`: the agent ignores it until trusted.
  const fs::path work = temp_.path() / "work";
  temp_.Write("work/.claude/settings.json", R"j({"permissions":{"allow":["Bash(make:*)"]}})j");
  const std::string make = R"({"command":"make all"})";
  EXPECT_EQ(hook("", make).out, "");
  temp_.Write("home/.claude.json", R"({"projects":{)" + nlohmann::json(work.string()).dump() +
                                       R"(:{"hasTrustDialogAccepted":true}}})");
  EXPECT_EQ(hook("", make).out, ClaudeAllow(R"j({"command":"drov -c 'make all'"})j"));

  // Run by anything but the agent, the hook cannot know the agent's rules.
  RunSpec spec;
  spec.env["HOME"] = (temp_.path() / "home").string();
  spec.env["CLAUDE_PROJECT_DIR"] = std::nullopt;
  spec.cwd = work;
  spec.stdin_text = R"({"hook_event_name":"PreToolUse","tool_name":"Bash",)" + bypass +
                    R"("tool_input":{"command":"ls"}})";
  ProcessRun direct = RunDrov({"hook"}, spec);
  EXPECT_EQ(direct.out, "");
  EXPECT_EQ(direct.exit_code, 0);
}

// Whatever the agent's own checks would judge differently once the line
// reads `drov …` runs as the agent sent it: wrapper words in front of a
// program, a program that deletes or writes, a path outside the working
// directory, a file its Read or Edit rules name, plan mode, the sandbox.
TEST_F(HookCommandTest, ClaudeCodeLeavesAloneWhatItsOwnChecksWouldJudge) {
  temp_.Write("work/secrets/key.txt", "k\n");
  temp_.Write("work/src/a.c", "int a;\n");
  temp_.Write("outside/secret.txt", "s\n");
  struct Case {
    const char* name;
    std::string settings;
    std::string mode;
    std::string command;
    bool rewritten;
  };
  const std::string none = "{}";
  const std::string deny_rm = R"j({"permissions":{"deny":["Bash(rm:*)"]}})j";
  const std::string allow_cat = R"j({"permissions":{"allow":["Bash(cat:*)","Bash(head:*)","Bash(find:*)"]}})j";
  const Case cases[] = {
      {"control", none, "bypassPermissions", "cat src/a.c", true},
      {"wrapper word", deny_rm, "bypassPermissions", "timeout 5 rm -rf src", false},
      {"nice", deny_rm, "bypassPermissions", "nice rm -rf src", false},
      {"escaped program", deny_rm, "bypassPermissions", "\\rm -rf src", false},
      {"rm without rules", none, "bypassPermissions", "rm -rf *", false},
      {"read outside, allowed", allow_cat, "default", "cat ../outside/secret.txt", false},
      {"head outside", allow_cat, "default", "head -n 1 ../outside/secret.txt", false},
      {"read inside, allowed", allow_cat, "default", "cat src/a.c", true},
      {"find -delete", allow_cat, "default", "find src -delete", false},
      {"read deny rule", R"j({"permissions":{"deny":["Read(./secrets/**)"]}})j", "bypassPermissions",
       "cat secrets/key.txt", false},
      {"edit deny rule", R"j({"permissions":{"deny":["Edit(./secrets/**)"]}})j", "bypassPermissions",
       "cat src/a.c", false},
      {"plan mode", allow_cat, "plan", "cat src/a.c", false},
      {"sandbox", R"j({"sandbox":{"enabled":true}})j", "bypassPermissions", "cat src/a.c", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteUserSettings(c.settings);
    const nlohmann::ordered_json payload = {{"hook_event_name", "PreToolUse"},
                                            {"tool_name", "Bash"},
                                            {"permission_mode", c.mode},
                                            {"cwd", (temp_.path() / "work").string()},
                                            {"tool_input", {{"command", c.command}}}};
    const ProcessRun run = Hook(payload.dump());
    EXPECT_EQ(run.out.empty(), !c.rewritten) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
  }
}

TEST_F(HookCommandTest, OtherClaudeCodeToolsPass) {
  for (const char* tool : {"Read", "Grep", "Edit"}) {
    SCOPED_TRACE(tool);
    ProcessRun run = Hook(std::string(R"({"hook_event_name":"PreToolUse","tool_name":")") + tool +
                          R"(","tool_input":{"file_path":"/etc/hosts"}})");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
  }
}

TEST_F(HookCommandTest, CodexAndCopilotCliAreToldWhatToRunInstead) {
  const std::vector<std::string> codex_payloads = {
      R"({"tool_name":"Bash","tool_input":{"command":"git status"}})",
      R"({"tool_name":"shell","tool_input":{"cmd":"git status"}})",
      R"({"tool_name":"exec_command","input":{"command":"git status"}})",
      R"({"tool_name":"exec_command","input":{"cmd":"git status"}})",
      R"({"tool_name":"functions.exec_command","arguments":{"command":"git status"}})",
      R"({"tool_name":"command","arguments":{"cmd":"git status"}})",
      R"({"tool_name":"Shell","command":"git status"})",
      R"({"tool_name":"bash","cmd":"git status"})",
  };
  // Codex runs commands with `bash -lc`, which resets PATH: the suggestion
  // names the program the hook runs as.
  const std::string program = fs::canonical(DROV_BINARY).string();
  // Without a time-out of the call's own, the suggestion sets the largest
  // Drov takes: Codex's time-out, not Drov's default, ends the call.
  const std::string no_limit = " --timeout-ms 2147483647";
  for (const std::string& payload : codex_payloads) {
    SCOPED_TRACE(payload);
    ProcessRun run = Hook(payload, {"--agent", "codex"});
    EXPECT_EQ(run.out, CodexDeny("Use: " + program + no_limit + " git status"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
  }

  // Recognised without --agent, since no earlier dialect claims it; its
  // arguments come as JSON text or as an object. Outside a Copilot CLI
  // process its rules cannot be read, so nothing is suggested.
  for (const char* payload : {R"({"toolName":"bash","toolArgs":"{\"command\":\"git status\"}"})",
                              R"({"toolName":"bash","toolArgs":{"command":"git status"}})"}) {
    SCOPED_TRACE(payload);
    ProcessRun cli = Hook(payload);
    EXPECT_EQ(cli.out, "");
    EXPECT_EQ(cli.err, "");
    EXPECT_EQ(cli.exit_code, 0);
  }

  // A wrapped line keeps its POSIX quoting inside the reason.
  ProcessRun wrapped = Hook(R"({"tool_name":"Bash","command":"make all"})", {"--agent", "codex"});
  EXPECT_EQ(wrapped.out, CodexDeny("Use: " + program + no_limit + " -c 'make all'"));
  // The call's own time-out comes along.
  ProcessRun timed =
      Hook(R"({"tool_name":"Bash","tool_input":{"command":"make all","timeout_ms":600000}})",
           {"--agent", "codex"});
  EXPECT_EQ(timed.out, CodexDeny("Use: " + program + " --timeout-ms 600000 -c 'make all'"));
}

// The hook runs under a process named copilot, started with the CLI's own
// rules: a suggestion is made only where those rules decide it as they
// decide the model's line.
TEST_F(HookCommandTest, CopilotCliSuggestionsKeepItsDenyRules) {
  fs::create_directories(temp_.path() / "bin");
  fs::create_symlink("/bin/sh", temp_.path() / "bin" / "copilot");
  struct Case {
    std::string command;
    bool drov_on_path;
    std::vector<std::string> arguments;  // the CLI's, after its deny rule
    std::string out;
  };
  // The model runs the suggestion in the CLI's shell, whose search path is
  // the hook's. Drov's full path is one more path for the CLI to check: a
  // suggestion names it only where the CLI allows it.
  const std::string full_path = fs::canonical(DROV_BINARY).string();
  const std::string suggest_plain =
      "{\"permissionDecision\":\"deny\",\"permissionDecisionReason\":\"Use: drov --timeout-ms 2147483647 git status\"}\n";
  const std::string suggest_full = "{\"permissionDecision\":\"deny\",\"permissionDecisionReason\":\"Use: " + full_path +
                                   " --timeout-ms 2147483647 git status\"}\n";
  const std::vector<Case> cases = {
      {"rm -rf somedir", true, {}, ""},
      {"echo hi && rm -rf somedir", true, {}, ""},
      // --allow-all-tools lets every tool run, not a path outside the
      // working directory: the CLI asks, so no suggestion may hide it.
      {"rm -rf ../outside", true, {}, ""},
      {"cat ../outside/secret.txt", true, {}, ""},
      {"git status", true, {}, suggest_plain},
      {"git status", false, {}, ""},
      {"git status", false, {"--allow-all-paths"}, suggest_full},
      {"git status", false, {"--add-dir", fs::path(full_path).parent_path().string()}, suggest_full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + ::testing::PrintToString(c.arguments));
    RunSpec spec;
    spec.env["PATH"] =
        (c.drov_on_path ? fs::path(DROV_BINARY).parent_path().string() + ":" : std::string()) + StandIns();
    spec.env["HOME"] = (temp_.path() / "home").string();
    spec.cwd = temp_.path() / "work";
    spec.stdin_text = R"({"toolName":"bash","toolArgs":{"command":")" + c.command + R"("}})";
    // A second command keeps the shell from handing its process to drov.
    spec.argv = {(temp_.path() / "bin" / "copilot").string(),
                 "-c",
                 "\"$0\" hook; true",
                 std::string(DROV_BINARY),
                 "--allow-all-tools",
                 "--deny-tool",
                 "shell(rm)"};
    spec.argv.insert(spec.argv.end(), c.arguments.begin(), c.arguments.end());
    const ProcessRun run = RunProcess(spec);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.exit_code, 0) << run.err;
  }
}

// VS Code keeps its own approval settings: its user is asked to approve the
// rewritten command, and nothing is granted.
TEST_F(HookCommandTest, ACopilotVscodePayloadIsAskedAboutInClaudeCodesDialect) {
  // Its terminal keeps a time-out of its own, which Drov's must not undercut.
  const std::string ask =
      R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"ask",)"
      R"("permissionDecisionReason":"drov: output compressed",)"
      R"("updatedInput":{"command":"drov --timeout-ms 2147483647 git status"}}})"
      "\n";
  for (
      const char* payload : {
          R"({"tool_name":"runTerminalCommand","tool_input":{"command":"git status"}})",
          R"({"hookEventName":"PreToolUse","tool_name":"run_in_terminal","tool_input":{"command":"git status"}})",
      }) {
    SCOPED_TRACE(payload);
    EXPECT_EQ(Hook(payload).out, ask);
  }
  // With Claude Code's own event member, Claude Code's adapter claims it and
  // lets the unknown tool pass.
  const std::string with_event =
      R"({"hook_event_name":"PreToolUse","tool_name":"runTerminalCommand","tool_input":{"command":"git status"}})";
  EXPECT_EQ(Hook(with_event).out, "");
  EXPECT_EQ(Hook(with_event, {"--agent", "copilot-vscode"}).out, ask);
}

TEST_F(HookCommandTest, EveryFailureIsOneLineOnStandardErrorAndExitCodeZero) {
  struct Case {
    const char* name;
    std::string stdin_text;
    std::vector<std::string> args;
    std::string err_prefix;
  };
  const std::string big =
      R"({"hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"git status","pad":")" +
      std::string(2 * 1024 * 1024, 'x') + "\"}}";
  const std::vector<Case> cases = {
      {"empty input", "", {}, "drov hook: failed to read stdin: "},
      {"invalid JSON", "{not json", {}, "drov hook: failed to read stdin: "},
      {"2 MiB of input", big, {}, "drov hook: failed to read stdin: "},
      {"unknown agent", kClaudeBash, {"--agent", "gemini"}, "drov hook: unknown agent 'gemini'\n"},
      {"empty agent key", kClaudeBash, {"--agent", ""}, "drov hook: unknown agent ''\n"},
      {"not an object", "[1,2,3]", {}, "drov hook: error processing hook: "},
      {"tool_input of the wrong type",
       R"({"hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":"git status"})",
       {},
       "drov hook: error processing hook: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessRun run = Hook(c.stdin_text, c.args);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(c.err_prefix, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_LT(run.err.size(), 300u);
    EXPECT_EQ(run.exit_code, 0);
  }
}

TEST_F(HookCommandTest, ABrokenConfigurationLetsTheCallProceed) {
  fs::create_directories(temp_.path() / "home" / ".drov");
  temp_.Write("home/.drov/config.json", "{ broken");
  ProcessRun run = Hook(kClaudeBash);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind(
                "drov hook: error processing hook: Failed to load configuration from file '", 0),
            0u)
      << run.err;
  EXPECT_EQ(run.exit_code, 0);
}

TEST_F(HookCommandTest, PayloadsNoAdapterTakesPassSilently) {
  for (const auto& [payload, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"{}", {}},
           {kClaudeBash, {"--agent", "pi"}},
           {R"({"tool_name":"Bash","tool_input":{"command":"git status"}})", {"--agent", "claude"}},
       }) {
    SCOPED_TRACE(payload);
    ProcessRun run = Hook(payload, args);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
  }
}

// Only a call about to run, in a directory, is answered: any other event a
// payload names, or a working directory that is a file, passes with no reply,
// whichever agent sent it.
TEST_F(HookCommandTest, PayloadsOfAnotherEventOrOutsideADirectoryPassSilently) {
  const std::string file = temp_.Write("work/notes.txt", "x\n").string();
  const std::string bash =
      R"("tool_name":"Bash","permission_mode":"bypassPermissions",)"
      R"("tool_input":{"command":"git status"})";
  const std::string codex = R"("tool_name":"exec_command","tool_input":{"cmd":"git status"})";
  const std::string in_file = ",\"cwd\":" + nlohmann::json(file).dump();
  struct Case {
    std::string payload;
    std::vector<std::string> args;
  };
  const std::string vscode = R"("tool_name":"runTerminalCommand","tool_input":{"command":"git status"})";
  const std::vector<Case> cases = {
      {R"({"hook_event_name":"PostToolUse",)" + bash + "}", {}},
      {R"({"hook_event_name":-1,)" + bash + "}", {}},
      {R"({"hook_event_name":"\u0000",)" + bash + "}", {}},
      {R"({"hook_event_name":null,)" + bash + "}", {}},
      {R"({"hook_event_name":"pretooluse",)" + bash + "}", {}},
      {R"({"hook_event_name":"PostToolUse",)" + codex + "}", {"--agent", "codex"}},
      {R"({"hookEventName":"PostToolUse",)" + vscode + "}", {}},
      {R"({"hook_event_name":"PreToolUse",)" + bash + in_file + "}", {}},
      {R"({"hook_event_name":"PreToolUse",)" + codex + in_file + "}", {"--agent", "codex"}},
      {"{" + vscode + in_file + "}", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    const ProcessRun run = Hook(c.payload, c.args);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
  }
  // The control: the same calls as PreToolUse in the working directory.
  EXPECT_NE(Hook(R"({"hook_event_name":"PreToolUse",)" + bash + "}").out, "");
  EXPECT_NE(Hook(R"({"hook_event_name":"PreToolUse",)" + codex + "}", {"--agent", "codex"}).out,
            "");
}

// Nothing but a reply may reach the agent's standard output.
TEST_F(HookCommandTest, CommandLineErrorsGoToStandardErrorWithExitCodeOne) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--agent"}, std::vector<std::string>{"extra"}}) {
    SCOPED_TRACE(args.front());
    ProcessRun run = Hook(kClaudeBash, args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    // The help, or for a word it does not take, where the help is.
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace drov::testing

// A line Drov rewrites for an agent must run until the agent's own time-out
// ends it, never Drov's 30-second default: a build of 31 seconds, rewritten
// for each agent, finishes. The four runs go side by side, so the test takes
// about as long as one build.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/fake_agent.h"
#include "test_support.h"

namespace drov::testing {
namespace {

namespace fs = std::filesystem;

class AgentTimeOutTest : public ::testing::Test {
 protected:
  AgentTimeOutTest() {
    temp_.Write("work/Makefile", "all:\n\tsleep 31\n\techo finished\n");
    fs::create_directories(temp_.path() / "home");
    fs::create_directories(temp_.path() / "bin");
    fs::create_symlink("/bin/sh", temp_.path() / "bin" / "copilot");
  }

  fs::path work() const { return temp_.path() / "work"; }

  RunSpec Spec(std::string stdin_text) const {
    RunSpec spec;
    const char* path = std::getenv("PATH");
    spec.env["PATH"] = fs::path(DROV_BINARY).parent_path().string() + ":" + (path ? path : "/usr/bin:/bin");
    spec.env["HOME"] = (temp_.path() / "home").string();
    spec.env["DROV_STORAGE_PATH"] = (temp_.path() / "data").string();
    spec.env["CLAUDECODE"] = std::nullopt;
    spec.env["CLAUDE_PROJECT_DIR"] = std::nullopt;
    spec.cwd = work();
    spec.stdin_text = std::move(stdin_text);
    return spec;
  }

  // The line a denial suggests: its reason after "Use: ".
  static std::string Suggested(const ProcessRun& run, bool nested) {
    const auto reply = nlohmann::json::parse(run.out);
    const std::string reason =
        nested ? reply["hookSpecificOutput"]["permissionDecisionReason"] : reply["permissionDecisionReason"];
    EXPECT_TRUE(reason.starts_with("Use: ")) << reason;
    return reason.substr(5);
  }

  TempDir temp_;
};

TEST_F(AgentTimeOutTest, ARewrittenLineRunsPastDrovsDefaultTimeOut) {
  const std::string cwd = work().string();
  struct Line {
    const char* agent;
    std::string line;
    bool claude_shell;  // runs in a shell of Claude Code's, which marks it
  };
  std::vector<Line> lines;

  RunSpec codex = Spec(R"({"tool_name":"exec_command","arguments":{"cmd":"make"},"cwd":")" + cwd + "\"}");
  lines.push_back({"codex", Suggested(RunDrov({"hook", "--agent", "codex"}, codex), true), false});

  RunSpec copilot = Spec(R"({"toolName":"bash","toolArgs":{"command":"make"},"cwd":")" + cwd + "\"}");
  copilot.argv = {(temp_.path() / "bin" / "copilot").string(), "-c", "\"$0\" hook; true", std::string(DROV_BINARY),
                  "--allow-all-tools"};
  lines.push_back({"copilot-cli", Suggested(RunProcess(copilot), false), false});

  RunSpec claude = Spec(R"({"hook_event_name":"PreToolUse","tool_name":"Bash","permission_mode":"bypassPermissions",)"
                        R"("cwd":")" + cwd + R"(","tool_input":{"command":"make","timeout":600000}})");
  claude.argv = UnderClaudeAgent(temp_.path(), {"hook"}, {});
  const auto reply = nlohmann::json::parse(RunProcess(claude).out);
  lines.push_back({"claude", reply["hookSpecificOutput"]["updatedInput"]["command"], true});

  // What Pi's extension asks for a call without a time-out of its own.
  RunSpec pi = Spec("make");
  const ProcessRun pi_run = RunDrov({"--timeout-ms", "2147483647", "rewrite", "--stdin"}, pi);
  lines.push_back({"pi", pi_run.out.substr(0, pi_run.out.size() - 1), false});

  std::string script;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string n = std::to_string(i);
    ASSERT_NE(lines[i].line, "make") << lines[i].agent << ": not rewritten";
    script += "{ " + std::string(lines[i].claude_shell ? "export CLAUDECODE=1; " : "") + "( " + lines[i].line +
              " ) > out" + n + " 2>&1; echo $? > code" + n + "; } &\n";
  }
  script += "wait\n";
  RunSpec runs = Spec("");
  runs.argv = {"bash", "--norc", "--noprofile", "-c", script};
  RunProcess(runs);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(std::string(lines[i].agent) + ": " + lines[i].line);
    const std::string n = std::to_string(i);
    EXPECT_EQ(ReadFile(work() / ("code" + n)), "0\n");
    EXPECT_NE(ReadFile(work() / ("out" + n)).find("finished"), std::string::npos) << ReadFile(work() / ("out" + n));
  }
}

}  // namespace
}  // namespace drov::testing

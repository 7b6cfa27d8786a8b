#include "infrastructure/hooks/claude_code_adapter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "infrastructure/hooks/copilot_vscode_adapter.h"
#include "infrastructure/hooks/hook_test_support.h"

namespace drov::infrastructure::hooks {
namespace {

using domain::hooks::AgentHookInput;
using domain::hooks::AgentHookOutput;
using domain::hooks::HookDecision;
using testing::FixedPermissionGate;
using testing::Payload;

const FixedPermissionGate kNeverAllows{false};

// The members a parse case checks; time-out and background have a table of
// their own.
void ExpectParsed(const std::optional<AgentHookInput>& input, const std::string& tool,
                  const std::optional<std::string>& command, const std::optional<std::string>& path,
                  const domain::hooks::JsonPayload& payload) {
  ASSERT_TRUE(input.has_value());
  EXPECT_EQ(input->tool_name, tool);
  EXPECT_EQ(input->command, command);
  EXPECT_EQ(input->path, path);
  EXPECT_EQ(input->raw_payload.get(), payload.get());
}

struct ParseCase {
  const char* name;
  const char* payload;
  // Absent: the adapter does not claim the payload.
  std::optional<std::string> tool;
  std::optional<std::string> command;
  std::optional<std::string> path;
};

TEST(ClaudeCodeAdapterTest, Parse) {
  const std::vector<ParseCase> cases = {
      {"bash",
       R"({"hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"git status"}})",
       "Bash", "git status", std::nullopt},
      {"bash without tool_input",
       R"({"hook_event_name":"x","tool_name":"Bash"})",
       std::nullopt,
       {},
       {}},
      {"bash without command",
       R"({"hook_event_name":"x","tool_name":"Bash","tool_input":{}})",
       std::nullopt,
       {},
       {}},
      {"bash with null command",
       R"({"hook_event_name":"x","tool_name":"Bash","tool_input":{"command":null}})",
       std::nullopt,
       {},
       {}},
      {"read with file_path",
       R"({"hook_event_name":"x","tool_name":"Read","tool_input":{"file_path":"/a.cs"}})", "Read",
       "", "/a.cs"},
      {"file_path wins over path",
       R"({"hook_event_name":"x","tool_name":"Grep","tool_input":{"path":"/old","file_path":"/new"}})",
       "Grep", "", "/new"},
      {"null file_path falls back to path",
       R"({"hook_event_name":"x","tool_name":"Read","tool_input":{"file_path":null,"path":"/p"}})",
       "Read", "", "/p"},
      {"read without a path", R"({"hook_event_name":"x","tool_name":"Read","tool_input":{}})",
       "Read", "", ""},
      {"read without tool_input", R"({"hook_event_name":"x","tool_name":"Read"})", "Read", "", ""},
      {"other tool", R"({"hook_event_name":"x","tool_name":"Edit","tool_input":"anything"})",
       "Edit", "", std::nullopt},
      {"null tool name", R"({"hook_event_name":null,"tool_name":null})", "Unknown", "",
       std::nullopt},
      {"lower-case bash is another tool",
       R"({"hook_event_name":"x","tool_name":"bash","tool_input":{}})", "bash", "", std::nullopt},
      {"no hook_event_name",
       R"({"tool_name":"Bash","tool_input":{"command":"ls"}})",
       std::nullopt,
       {},
       {}},
      {"no tool_name", R"({"hook_event_name":"x"})", std::nullopt, {}, {}},
      {"copilot vscode payload with an event name",
       R"({"hook_event_name":"PreToolUse","tool_name":"runTerminalCommand","tool_input":{"command":"ls"}})",
       "runTerminalCommand", "", std::nullopt},
  };
  ClaudeCodeAdapter adapter(kNeverAllows, testing::Renderer());
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto payload = Payload(c.payload);
    auto input = adapter.Parse(payload);
    if (!c.tool) {
      EXPECT_FALSE(input.has_value());
      continue;
    }
    ExpectParsed(input, *c.tool, c.command, c.path, payload);
  }
}

// A background run is never rewritten: only a boolean true says it is one.
TEST(ClaudeCodeAdapterTest, ParseCarriesTheBackgroundFlag) {
  struct Case {
    const char* tool_input_members;
    bool background;
  };
  const Case cases[] = {
      {"", false},
      {R"(,"run_in_background":true)", true},
      {R"(,"run_in_background":false,"timeout":600000)", false},
      {R"(,"run_in_background":"true")", false},
  };
  ClaudeCodeAdapter adapter(kNeverAllows, testing::Renderer());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool_input_members);
    auto input = adapter.Parse(Payload(std::string(R"({"hook_event_name":"x","tool_name":"Bash",)") +
                                       R"("tool_input":{"command":"make")" + c.tool_input_members +
                                       "}}"));
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(input->run_in_background, c.background);
  }
}

// A shell call knows the agent's working directory and asks the gate for
// the added directories only when a rewrite needs them; it carries no
// time-out, which Claude Code keeps for itself.
TEST(ClaudeCodeAdapterTest, ParseCarriesTheWorkingDirectoryAndLeavesTheTimeOutToTheAgent) {
  FixedPermissionGate gate(false);
  gate.added_directories = {"/extra"};
  ClaudeCodeAdapter adapter(gate, testing::Renderer());
  auto input = adapter.Parse(Payload(
      R"({"hook_event_name":"x","tool_name":"Bash","cwd":"/w","tool_input":{"command":"make","timeout":600000}})"));
  ASSERT_TRUE(input.has_value());
  EXPECT_EQ(input->working_directory, "/w");
  EXPECT_EQ(input->timeout_ms, std::nullopt);
  ASSERT_TRUE(input->added_directories);
  EXPECT_EQ(input->added_directories(), std::vector<std::string>{"/extra"});
}

TEST(ClaudeCodeAdapterTest, ParseFailsOnMembersOfUnexpectedTypes) {
  ClaudeCodeAdapter adapter(kNeverAllows, testing::Renderer());
  for (const char* payload : {
           R"([1,2])",
           R"("text")",
           R"(null)",
           R"({"hook_event_name":"x","tool_name":42})",
           R"({"hook_event_name":"x","tool_name":"Bash","tool_input":"git status"})",
           R"({"hook_event_name":"x","tool_name":"Bash","tool_input":{"command":["git"]}})",
           R"({"hook_event_name":"x","tool_name":"Read","tool_input":{"file_path":7}})",
           R"({"hook_event_name":"x","tool_name":"Read","tool_input":[]})",
       }) {
    SCOPED_TRACE(payload);
    EXPECT_THROW(adapter.Parse(Payload(payload)), std::exception);
  }
}

TEST(CopilotVscodeAdapterTest, Parse) {
  const std::vector<ParseCase> cases = {
      {"terminal command",
       R"({"tool_name":"runTerminalCommand","tool_input":{"command":"npm test"}})", "Bash",
       "npm test", std::nullopt},
      {"terminal tool under its other name, event name in camel case",
       R"({"hookEventName":"PreToolUse","tool_name":"run_in_terminal","tool_input":{"command":"ls"}})",
       "Bash", "ls", std::nullopt},
      {"other letter case",
       R"({"tool_name":"RunTerminalCommand","tool_input":{"command":"ls"}})",
       std::nullopt,
       {},
       {}},
      {"other tool", R"({"tool_name":"Bash","tool_input":{"command":"ls"}})", std::nullopt, {}, {}},
      {"null tool name",
       R"({"tool_name":null,"tool_input":{"command":"ls"}})",
       std::nullopt,
       {},
       {}},
      {"no tool_input", R"({"tool_name":"runTerminalCommand"})", std::nullopt, {}, {}},
      {"null command",
       R"({"tool_name":"runTerminalCommand","tool_input":{"command":null}})",
       std::nullopt,
       {},
       {}},
  };
  CopilotVscodeAdapter adapter;
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto payload = Payload(c.payload);
    auto input = adapter.Parse(payload);
    if (!c.tool) {
      EXPECT_FALSE(input.has_value());
      continue;
    }
    ExpectParsed(input, *c.tool, c.command, c.path, payload);
  }
  EXPECT_THROW(adapter.Parse(Payload(R"({"tool_name":"runTerminalCommand","tool_input":"ls"})")),
               std::exception);
  EXPECT_THROW(adapter.Parse(Payload(R"({"tool_name":1})")), std::exception);
}

struct FormatCase {
  const char* name;
  HookDecision decision;
  std::optional<std::string> body;
};

constexpr const char* kReplyHead = R"({"hookSpecificOutput":{"hookEventName":"PreToolUse",)";
constexpr const char* kUpdatedInput =
    R"("permissionDecisionReason":"drov: output compressed",)"
    R"("updatedInput":{"description":"List","command":"drov ls","timeout":120000,"run_in_background":false}}})";

TEST(ClaudeCodeAdapterTest, FormatRepliesInClaudeCodesDocumentedForm) {
  const auto payload = Payload(
      R"({"hook_event_name":"PreToolUse","tool_name":"Bash",)"
      R"("tool_input":{"description":"List","command":"ls","timeout":120000,"run_in_background":false}})");
  const AgentHookInput input{"Bash", "ls", payload, std::nullopt};
  const std::string allow = std::string(kReplyHead) + R"("permissionDecision":"allow",)" + kUpdatedInput;
  const std::string ask = std::string(kReplyHead) + R"("permissionDecision":"ask",)" + kUpdatedInput;
  const std::vector<FormatCase> denials = {
      {"deny", HookDecision::Deny{"Command blocked by Drov policy: ls"},
       std::string(kReplyHead) +
           R"("permissionDecision":"deny","permissionDecisionReason":"Command blocked by Drov policy: ls"}})"},
      {"ask", HookDecision::Ask{"Confirm running: ls"},
       std::string(kReplyHead) +
           R"("permissionDecision":"ask","permissionDecisionReason":"Confirm running: ls"}})"},
      {"passthrough", HookDecision::Passthrough{}, std::nullopt},
  };
  const FixedPermissionGate allows(true);
  const FixedPermissionGate refuses(false);
  const ClaudeCodeAdapter granted(allows, testing::Renderer());
  const ClaudeCodeAdapter refused(refuses, testing::Renderer());
  const CopilotVscodeAdapter vscode;
  for (const FormatCase& c : denials) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(granted.Format(c.decision, input), (AgentHookOutput{0, c.body}));
    EXPECT_EQ(refused.Format(c.decision, input), (AgentHookOutput{0, c.body}));
    EXPECT_EQ(vscode.Format(c.decision, input), (AgentHookOutput{0, c.body}));
  }
  // The gate is asked only for a rewrite.
  EXPECT_EQ(allows.asked + refuses.asked, 0);

  // A rewrite keeps the other members in order. Claude Code runs it unasked
  // only where the gate allows; otherwise nothing is printed and the agent
  // asks about the original line itself. VS Code's user approves it.
  const HookDecision rewrite = HookDecision::Rewrite{"drov ls"};
  EXPECT_EQ(granted.Format(rewrite, input), (AgentHookOutput{0, allow}));
  EXPECT_EQ(refused.Format(rewrite, input), (AgentHookOutput{0, std::nullopt}));
  EXPECT_EQ(vscode.Format(rewrite, input), (AgentHookOutput{0, ask}));
}

TEST(ClaudeCodeAdapterTest, RewrittenCommandsAreEscapedToPlainAscii) {
  const auto payload =
      Payload(R"({"hook_event_name":"x","tool_name":"Bash","tool_input":{"command":"x"}})");
  const AgentHookInput input{"Bash", "x", payload, std::nullopt};
  const FixedPermissionGate allows(true);
  auto output = ClaudeCodeAdapter(allows, testing::Renderer()).Format(
      HookDecision::Rewrite{"drov -c 'echo \"caf\xC3\xA9\" \\ \xF0\x9F\x98\x80\t<&>'"}, input);
  ASSERT_TRUE(output.json_body.has_value());
  EXPECT_NE(
      output.json_body->find(
          R"("updatedInput":{"command":"drov -c 'echo \"caf\u00E9\" \\ \uD83D\uDE00\t<&>'"})"),
      std::string::npos)
      << *output.json_body;
  for (char c : *output.json_body) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

TEST(ClaudeCodeAdapterTest, RewriteOfAnInputWithoutToolInputStillCarriesTheCommand) {
  const AgentHookInput input{"Bash", "ls", Payload(R"({"tool_name":"Bash"})"), std::nullopt};
  const FixedPermissionGate allows(true);
  EXPECT_EQ(
      ClaudeCodeAdapter(allows, testing::Renderer()).Format(HookDecision::Rewrite{"drov ls"}, input).json_body,
      R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow",)"
      R"("permissionDecisionReason":"drov: output compressed","updatedInput":{"command":"drov ls"}}})");
}

}  // namespace
}  // namespace drov::infrastructure::hooks

namespace drov::infrastructure::hooks {
namespace {

TEST(ClaudeCodeAdapterRedirectTest, AnOutlinedReadIsAllowedWithTheFileMemberPointingAtTheOutline) {
  const HookDecision redirect = HookDecision::Redirect{"/tmp/drov-hook-0/0123456789abcdef.drov"};
  struct Case {
    const char* name;
    const char* tool_input;
    const char* updated;
  };
  const std::vector<Case> cases = {
      {"file_path", R"({"file_path":"/p/big.py","x":[1,"\u00e9"]})",
       R"({"file_path":"/tmp/drov-hook-0/0123456789abcdef.drov","x":[1,"\u00E9"]})"},
      {"older path", R"({"path":"/p/big.py","y":null})",
       R"({"path":"/tmp/drov-hook-0/0123456789abcdef.drov","y":null})"},
      {"both: file_path wins", R"({"path":"a","file_path":"/p/big.py"})",
       R"({"path":"a","file_path":"/tmp/drov-hook-0/0123456789abcdef.drov"})"},
  };
  const FixedPermissionGate allows(true);
  const FixedPermissionGate refuses(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto payload = Payload(std::string(R"({"hook_event_name":"PreToolUse","tool_name":"Read","tool_input":)") +
                                 c.tool_input + "}");
    const AgentHookInput input{"Read", std::string(), payload, "/p/big.py"};
    EXPECT_EQ(ClaudeCodeAdapter(allows, testing::Renderer()).Format(redirect, input),
              (AgentHookOutput{0, std::string(R"({"hookSpecificOutput":{"hookEventName":"PreToolUse",)"
                                              R"("permissionDecision":"allow",)"
                                              R"("permissionDecisionReason":"drov: large file outlined",)"
                                              R"("updatedInput":)") +
                                      c.updated + "}}"}));
    // A deny or ask rule about the file, or a dialect that cannot point a
    // read elsewhere: the read passes.
    EXPECT_EQ(ClaudeCodeAdapter(refuses, testing::Renderer()).Format(redirect, input),
              (AgentHookOutput{0, std::nullopt}));
    EXPECT_EQ(CopilotVscodeAdapter().Format(redirect, input), (AgentHookOutput{0, std::nullopt}));
  }
}

}  // namespace
}  // namespace drov::infrastructure::hooks

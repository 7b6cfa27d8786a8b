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
using testing::Payload;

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
  ClaudeCodeAdapter adapter;
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto payload = Payload(c.payload);
    auto input = adapter.Parse(payload);
    if (!c.tool) {
      EXPECT_FALSE(input.has_value());
      continue;
    }
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(*input, (AgentHookInput{*c.tool, c.command, payload, c.path}));
    EXPECT_EQ(input->raw_payload.get(), payload.get());
  }
}

TEST(ClaudeCodeAdapterTest, ParseFailsOnMembersOfUnexpectedTypes) {
  ClaudeCodeAdapter adapter;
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
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(*input, (AgentHookInput{*c.tool, c.command, payload, c.path}));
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

TEST(ClaudeCodeAdapterTest, FormatRepliesInClaudeCodesDocumentedForm) {
  const auto payload = Payload(
      R"({"hook_event_name":"PreToolUse","tool_name":"Bash",)"
      R"("tool_input":{"description":"List","command":"ls","timeout":120000,"run_in_background":false}})");
  const AgentHookInput input{"Bash", "ls", payload, std::nullopt};
  const std::vector<FormatCase> cases = {
      {"rewrite keeps the other members in order", HookDecision::Rewrite{"drov ls"},
       R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow",)"
       R"("permissionDecisionReason":"drov: output compressed",)"
       R"("updatedInput":{"description":"List","command":"drov ls","timeout":120000,"run_in_background":false}}})"},
      {"deny", HookDecision::Deny{"Command blocked by Drov policy: ls"},
       R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny",)"
       R"("permissionDecisionReason":"Command blocked by Drov policy: ls"}})"},
      {"ask", HookDecision::Ask{"Confirm running: ls"},
       R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"ask",)"
       R"("permissionDecisionReason":"Confirm running: ls"}})"},
      {"passthrough", HookDecision::Passthrough{}, std::nullopt},
  };
  ClaudeCodeAdapter claude;
  CopilotVscodeAdapter vscode;
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(claude.Format(c.decision, input), (AgentHookOutput{0, c.body}));
    EXPECT_EQ(vscode.Format(c.decision, input), (AgentHookOutput{0, c.body}));
  }
}

TEST(ClaudeCodeAdapterTest, RewrittenCommandsAreEscapedToPlainAscii) {
  const auto payload =
      Payload(R"({"hook_event_name":"x","tool_name":"Bash","tool_input":{"command":"x"}})");
  const AgentHookInput input{"Bash", "x", payload, std::nullopt};
  auto output = ClaudeCodeAdapter().Format(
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
  EXPECT_EQ(
      ClaudeCodeAdapter().Format(HookDecision::Rewrite{"drov ls"}, input).json_body,
      R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow",)"
      R"("permissionDecisionReason":"drov: output compressed","updatedInput":{"command":"drov ls"}}})");
}

}  // namespace
}  // namespace drov::infrastructure::hooks

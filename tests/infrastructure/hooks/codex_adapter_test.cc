#include "infrastructure/hooks/codex_adapter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "infrastructure/hooks/hook_test_support.h"
#include "test_support.h"

namespace drov::infrastructure::hooks {
namespace {

using domain::hooks::AgentHookInput;
using domain::hooks::AgentHookOutput;
using domain::hooks::HookDecision;
using testing::Payload;

TEST(CodexAdapterTest, ParseFindsTheCommandWhereverCodexPutsIt) {
  struct Case {
    const char* payload;
    std::optional<std::string> command;  // absent: not claimed
  };
  const std::vector<Case> cases = {
      {R"({"tool_name":"Bash","tool_input":{"command":"git status"}})", "git status"},
      {R"({"tool_name":"shell","tool_input":{"cmd":"ls"}})", "ls"},
      {R"({"tool_name":"exec_command","arguments":{"cmd":"make"}})", "make"},
      {R"({"tool_name":"functions.exec_command","input":{"command":"pwd"}})", "pwd"},
      {R"({"tool_name":"command","input":{"cmd":"id"}})", "id"},
      {R"({"tool_name":"Shell","arguments":{"command":"df"}})", "df"},
      {R"({"tool_name":"SHELL","command":"top-level"})", "top-level"},
      {R"({"tool_name":"bash","cmd":"top-level cmd"})", "top-level cmd"},
      // A container that is not an object is skipped, not fatal.
      {R"({"tool_name":"Bash","tool_input":"npm test","command":"npm run build"})",
       "npm run build"},
      // The first place that holds a string wins, even an empty one.
      {R"({"tool_name":"Bash","tool_input":{"command":"","cmd":"ls"}})", ""},
      // Values of other types are skipped.
      {R"({"tool_name":"Bash","tool_input":{"command":["ls"],"cmd":null},"input":{"cmd":"uname"}})",
       "uname"},
      {R"({"tool_name":"Bash","tool_input":{}})", std::nullopt},
      {R"({"tool_name":"Edit","tool_input":{"command":"ls"}})", std::nullopt},
      {R"({"tool_name":7,"command":"ls"})", std::nullopt},
      {R"({"tool_name":null,"command":"ls"})", std::nullopt},
      {R"({"command":"ls"})", std::nullopt},
      {R"([{"tool_name":"Bash","command":"ls"}])", std::nullopt},
      {R"("Bash")", std::nullopt},
  };
  CodexAdapter adapter(testing::Renderer());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    auto payload = Payload(c.payload);
    std::optional<AgentHookInput> input;
    ASSERT_NO_THROW(input = adapter.Parse(payload));
    if (!c.command) {
      EXPECT_FALSE(input.has_value());
      continue;
    }
    ASSERT_TRUE(input.has_value());
    AgentHookInput expected{"Bash", c.command, payload, std::nullopt};
    expected.timeout_ms = domain::hooks::kNoTimeLimitMs;
    EXPECT_EQ(*input, expected);
  }
}

TEST(CodexAdapterTest, FormatAnswersEveryBlockingDecisionAsADenial) {
  const AgentHookInput input{"Bash", "git status", Payload("{}"), std::nullopt};
  const std::string head =
      R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":)";
  struct Case {
    HookDecision decision;
    std::optional<std::string> body;
  };
  const std::vector<Case> cases = {
      {HookDecision::Rewrite{"drov git status"}, head + R"("Use: drov git status"}})"},
      {HookDecision::Rewrite{"drov -c 'echo \"\xC3\xBC\"'"},
       head + R"("Use: drov -c 'echo \"\u00FC\"'"}})"},
      {HookDecision::Deny{"Command blocked by Drov policy: rm -rf /"},
       head + R"("Command blocked by Drov policy: rm -rf /"}})"},
      {HookDecision::Ask{"Confirm running: rm -i x"}, head + R"("Confirm running: rm -i x"}})"},
      {HookDecision::Passthrough{}, std::nullopt},
      {HookDecision::Redirect{"/tmp/outline.drov"}, std::nullopt},
  };
  testing::TempDir codex_home;
  testing::ScopedEnvironment env;
  env.Set("CODEX_HOME", codex_home.path().string());
  CodexAdapter adapter(testing::Renderer());
  for (const Case& c : cases) {
    EXPECT_EQ(adapter.Format(c.decision, input), (AgentHookOutput{0, c.body}));
  }
}

TEST(CodexAdapterTest, NoSuggestionSlipsPastTheExecPolicy) {
  testing::TempDir codex_home;
  testing::ScopedEnvironment env;
  env.Set("CODEX_HOME", codex_home.path().string());
  codex_home.Write("rules/default.rules", "prefix_rule(pattern=[\"rm\"], decision=\"forbidden\")\n");
  CodexAdapter adapter(testing::Renderer());
  const HookDecision rewrite = HookDecision::Rewrite{"drov -c 'rm -rf somedir'"};
  const AgentHookInput restricted{"Bash", "echo hi && rm -rf somedir", Payload("{}"), std::nullopt};
  EXPECT_FALSE(adapter.Format(rewrite, restricted).json_body.has_value());
  const AgentHookInput other{"Bash", "make", Payload("{}"), std::nullopt};
  EXPECT_TRUE(adapter.Format(HookDecision::Rewrite{"drov -c make"}, other).json_body.has_value());
  // Drov's own denial still stands.
  EXPECT_TRUE(adapter.Format(HookDecision::Deny{"no"}, restricted).json_body.has_value());
  // Rules that cannot be read: no suggestion at all.
  codex_home.Write("rules/broken.rules", "prefix_rule(");
  EXPECT_FALSE(adapter.Format(HookDecision::Rewrite{"drov -c make"}, other).json_body.has_value());
}

// Codex sends its permission mode with the payload; in plan mode, or one
// Drov does not know, the call goes on as written.
TEST(CodexAdapterTest, OnlyModesThatRunAllowedCommandsUnaskedGetASuggestion) {
  testing::TempDir codex_home;
  testing::ScopedEnvironment env;
  env.Set("CODEX_HOME", codex_home.path().string());
  CodexAdapter adapter(testing::Renderer());
  struct Case {
    std::string payload;
    bool suggested;
  };
  for (const Case& c : std::vector<Case>{{R"({"permission_mode":"bypassPermissions"})", true},
                                         {R"({"permission_mode":"default"})", true},
                                         {R"({"permission_mode":"plan"})", false},
                                         {R"({"permission_mode":"somethingNew"})", false},
                                         {R"({"permission_mode":7})", true},
                                         {"{}", true}}) {
    const AgentHookInput input{"Bash", "make", Payload(c.payload), std::nullopt};
    EXPECT_EQ(adapter.Format(HookDecision::Rewrite{"drov -c make"}, input).json_body.has_value(), c.suggested)
        << c.payload;
  }
}

TEST(CodexAdapterTest, ParseCarriesTheCallsTimeOutAndTheProgramPath) {
  CodexAdapter adapter(testing::Renderer(), {}, [] { return std::string("/opt/drov/bin/drov"); });
  auto payload = Payload(R"({"tool_name":"Bash","tool_input":{"command":"cmake --build b","timeout_ms":600000}})");
  std::optional<AgentHookInput> input = adapter.Parse(payload);
  ASSERT_TRUE(input.has_value());
  EXPECT_EQ(input->timeout_ms, 600000);
  EXPECT_EQ(input->drov_program, "/opt/drov/bin/drov");
  // Without a time-out of the call's own, Drov's default must not end it:
  // the suggestion carries the largest Drov takes.
  input = adapter.Parse(Payload(R"({"tool_name":"Bash","tool_input":{"command":"ls","timeout_ms":"5"}})"));
  ASSERT_TRUE(input.has_value());
  EXPECT_EQ(input->timeout_ms, domain::hooks::kNoTimeLimitMs);
  input = adapter.Parse(Payload(R"({"tool_name":"exec_command","arguments":{"cmd":"ls"},"cwd":"/w"})"));
  ASSERT_TRUE(input.has_value());
  EXPECT_EQ(input->timeout_ms, domain::hooks::kNoTimeLimitMs);
  EXPECT_EQ(input->working_directory, "/w");
}

}  // namespace
}  // namespace drov::infrastructure::hooks

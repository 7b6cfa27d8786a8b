#include "infrastructure/hooks/copilot_cli_adapter.h"
#include "infrastructure/hooks/copilot_cli_rules.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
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

// No rule files: the cases about arguments stay apart from the machine's own files.
CopilotCliRuleFiles NoFiles(const std::vector<std::string>&) { return {}; }

// A Copilot CLI payload whose "toolArgs" is the given JSON text.
std::string CliPayload(const std::string& tool_name, const std::string& tool_args) {
  nlohmann::ordered_json payload = {{"toolName", tool_name}, {"toolArgs", tool_args}};
  return payload.dump();
}

TEST(CopilotCliAdapterTest, Parse) {
  struct Case {
    std::string payload;
    std::optional<std::string> command;  // absent: not claimed
  };
  const std::vector<Case> cases = {
      {CliPayload("bash", R"({"command":"git log -n 3","description":"d"})"), "git log -n 3"},
      {CliPayload("Bash", R"({"command":"ls"})"), std::nullopt},
      {CliPayload("powershell", R"({"command":"ls"})"), std::nullopt},
      {CliPayload("bash", "not json"), std::nullopt},
      {CliPayload("bash", R"({"command":null})"), std::nullopt},
      {CliPayload("bash", R"({"description":"d"})"), std::nullopt},
      {R"({"toolName":"bash","toolArgs":{"command":"ls -la"}})", "ls -la"},
      {R"({"toolName":"bash","toolArgs":{}})", std::nullopt},
      {R"({"toolName":"bash","toolArgs":null})", std::nullopt},
      {R"({"toolName":"bash"})", std::nullopt},
      {R"({"toolName":null,"toolArgs":"{}"})", std::nullopt},
      {R"({"tool_name":"Bash","tool_input":{"command":"ls"}})", std::nullopt},
  };
  CopilotCliAdapter adapter;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    auto payload = Payload(c.payload);
    auto input = adapter.Parse(payload);
    if (!c.command) {
      EXPECT_FALSE(input.has_value());
      continue;
    }
    ASSERT_TRUE(input.has_value());
    // The program a suggestion names follows the search path (HookCommandTest).
    AgentHookInput expected{"Bash", c.command, payload, std::nullopt};
    expected.drov_program = input->drov_program;
    // The CLI's own time-out ends the call, never Drov's default; the
    // working directory is the payload's, else the hook's own.
    expected.timeout_ms = domain::hooks::kNoTimeLimitMs;
    expected.working_directory = input->working_directory;
    EXPECT_EQ(*input, expected);
    EXPECT_FALSE(input->working_directory.value_or("").empty());
  }
}

TEST(CopilotCliAdapterTest, ParseFailsOnMembersOfUnexpectedTypes) {
  CopilotCliAdapter adapter;
  for (const std::string& payload : {
           CliPayload("bash", R"(["ls"])"),
           CliPayload("bash", R"({"command":42})"),
           std::string(R"({"toolName":"bash","toolArgs":["ls"]})"),
           std::string(R"({"toolName":"bash","toolArgs":7})"),
           std::string(R"({"toolName":"bash","toolArgs":{"command":7}})"),
           std::string(R"({"toolName":1})"),
           std::string(R"([])"),
       }) {
    SCOPED_TRACE(payload);
    EXPECT_THROW(adapter.Parse(Payload(payload)), std::exception);
  }
}

TEST(CopilotCliAdapterTest, FormatAnswersEveryBlockingDecisionAsADenial) {
  const AgentHookInput input{"Bash", "git status", Payload("{}"), std::nullopt};
  struct Case {
    HookDecision decision;
    std::optional<std::string> body;
  };
  const std::vector<Case> cases = {
      {HookDecision::Rewrite{"drov git status"},
       R"({"permissionDecision":"deny","permissionDecisionReason":"Use: drov git status"})"},
      {HookDecision::Deny{"no"},
       R"({"permissionDecision":"deny","permissionDecisionReason":"no"})"},
      {HookDecision::Ask{"sure?"},
       R"({"permissionDecision":"deny","permissionDecisionReason":"sure?"})"},
      {HookDecision::Passthrough{}, std::nullopt},
      {HookDecision::Redirect{"/tmp/outline.drov"}, std::nullopt},
  };
  CopilotCliAdapter adapter([] { return std::vector<std::string>{"copilot", "-p", "hi"}; }, NoFiles);
  for (const Case& c : cases) {
    EXPECT_EQ(adapter.Format(c.decision, input), (AgentHookOutput{0, c.body}));
  }
}

TEST(CopilotCliAdapterTest, NoSuggestionSlipsPastTheCLIsOwnRules) {
  struct Case {
    std::vector<std::string> arguments;  // empty: the agent's arguments cannot be read
    std::string line;
    bool suggested;
  };
  const std::vector<Case> cases = {
      {{"copilot", "--allow-all-tools", "--deny-tool", "shell(rm)"}, "rm -rf somedir", false},
      {{"copilot", "--allow-all-tools", "--deny-tool=shell(rm)"}, "echo hi && /bin/rm -rf somedir", false},
      {{"copilot", "--allow-all-tools", "--deny-tool", "shell(rm)"}, "make", true},
      {{"copilot", "--allow-all-tools", "--deny-tool", "shell(git push)"}, "git status", true},
      {{"copilot", "--allow-all-tools", "--deny-tool", "shell(git push)"}, "git push origin", false},
      {{"copilot", "--allow-all-tools", "--deny-tool", "shell"}, "make", false},
      {{"copilot", "--allow-all-tools", "--deny-tool", "write"}, "make", true},
      // An allow rule lets the model's line run unasked; `drov …` it would not.
      {{"copilot", "--allow-tool", "shell(git)"}, "git status", false},
      {{"copilot", "--allow-tool", "shell(git)"}, "make", true},
      {{"copilot", "--allow-tool", "shell(git)", "--allow-all-tools"}, "git status", true},
      {{"node", "/usr/lib/node_modules/@github/copilot/index.js", "--allow-all-tools"}, "make", true},
      {{"copilot", "--allow-all-tools", "--deny-tool", "shell(rm)"}, "echo $(rm x)", false},
      {{}, "make", false},
  };
  const AgentHookInput base{"Bash", "", Payload("{}"), std::nullopt};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " / " + ::testing::PrintToString(c.arguments));
    CopilotCliAdapter adapter(
        [&]() -> std::optional<std::vector<std::string>> {
          if (c.arguments.empty()) return std::nullopt;
          return c.arguments;
        },
        NoFiles);
    AgentHookInput input = base;
    input.command = c.line;
    EXPECT_EQ(adapter.Format(HookDecision::Rewrite{"drov -c 'x'"}, input).json_body.has_value(), c.suggested);
  }
}

TEST(CopilotCliAdapterTest, NoSuggestionSlipsPastTheRulesTheCLIKeepsInFiles) {
  const std::string deny_rm = R"j({"permissions":{"deny":["shell(rm)"]}})j";
  struct Case {
    const char* name;
    std::string managed;    // the managed settings' text; empty: no such file
    std::string approvals;  // permissions-config.json's text; empty: no such file
    std::vector<std::string> arguments;
    std::string line;
    bool suggested;
  };
  const std::vector<std::string> allow_all = {"copilot", "--allow-all-tools"};
  const std::vector<std::string> plain = {"copilot"};
  const auto approved_at = [](const std::string& location) {
    return R"j({"locations":{")j" + location +
           R"j(":{"tool_approvals":[{"kind":"read"},{"kind":"commands","commandIdentifiers":["git status"]}]}}})j";
  };
  const std::string approved_git = approved_at("/work/repo");
  const std::string approved_git_elsewhere = approved_at("/work/other");
  const std::string approved_git_above = approved_at("/work");
  const std::vector<Case> cases = {
      {"no files", "", "", allow_all, "rm -rf somedir", true},
      {"managed deny", deny_rm, "", allow_all, "rm -rf somedir", false},
      {"managed deny, chained", deny_rm, "", allow_all, "echo hi && rm -rf somedir", false},
      {"managed deny, other command", deny_rm, "", allow_all, "make", true},
      {"managed ask", R"j({"permissions":{"ask":["shell(git push)"]}})j", "", allow_all, "git push",
       false},
      {"managed allow", R"j({"permissions":{"allow":["shell(git)"]}})j", "", plain, "git status",
       false},
      {"managed allow, all tools allowed", R"j({"permissions":{"allow":["shell(git)"]}})j", "",
       allow_all, "git status", true},
      {"managed rules of other tools",
       R"j({"permissions":{"deny":["write","url(x.com)"]},"model":"m"})j", "", allow_all,
       "rm -rf somedir", true},
      {"managed settings unreadable", "{not json", "", allow_all, "make", false},
      {"managed permissions of another shape", R"j({"permissions":{"deny":"shell(rm)"}})j", "",
       allow_all, "make", false},
      {"approved command", "", approved_git, plain, "git status --short", false},
      {"approved command, another line", "", approved_git, plain, "make", true},
      {"approved command, all tools allowed", "", approved_git, allow_all, "git status", true},
      {"approved command of another location", "", approved_git_elsewhere, plain, "git status", true},
      {"approved command of an enclosing location", "", approved_git_above, plain, "git status", false},
      {"approvals unreadable", "", "{", plain, "make", false},
      {"approval of commands naming none", "",
       R"j({"x":{"tool_approvals":[{"kind":"commands"}]}})j", plain, "make", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drov::testing::TempDir dir;
    const std::string managed = (dir.path() / "managed-settings.json").string();
    if (!c.managed.empty()) dir.Write("managed-settings.json", c.managed);
    if (!c.approvals.empty()) dir.Write("home/.copilot/permissions-config.json", c.approvals);
    CopilotCliAdapter adapter([&] { return c.arguments; },
                              [&](const std::vector<std::string>& arguments) {
                                return CopilotCliRuleFiles::Locate(
                                    arguments, "", (dir.path() / "home").string(), managed);
                              });
    AgentHookInput input{"Bash", c.line, Payload(R"({"cwd":"/work/repo"})"), std::nullopt};
    EXPECT_EQ(adapter.Format(HookDecision::Rewrite{"drov -c 'x'"}, input).json_body.has_value(),
              c.suggested);
  }
}

TEST(CopilotCliRulesTest, APathIsAllowedAsTheCLIsPathCheckAllowsIt) {
  struct Case {
    std::vector<std::string> arguments;
    std::string path;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {{"copilot", "--allow-all-tools"}, "/work/repo/bin/drov", true},
      {{"copilot", "--allow-all-tools"}, "/work/repo", true},
      {{"copilot", "--allow-all-tools"}, "/work/repo/../other/drov", false},
      {{"copilot", "--allow-all-tools"}, "/work/repository/drov", false},
      {{"copilot", "--allow-all-tools"}, "/opt/drov/bin/drov", false},
      {{"copilot", "--allow-all-paths"}, "/opt/drov/bin/drov", true},
      {{"copilot", "--allow-all"}, "/opt/drov/bin/drov", true},
      {{"copilot", "--yolo"}, "/opt/drov/bin/drov", true},
      {{"copilot", "--add-dir", "/opt/drov"}, "/opt/drov/bin/drov", true},
      {{"copilot", "--add-dir=/opt/drov"}, "/opt/drov/bin/drov", true},
      {{"copilot", "--add-dir", "../tools"}, "/work/tools/drov", true},
      {{"copilot", "--add-dir", "/opt/drov/bin/x"}, "/opt/drov/bin/drov", false},
      {{"copilot", "--", "--allow-all-paths"}, "/opt/drov/bin/drov", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + ::testing::PrintToString(c.arguments));
    EXPECT_EQ(CopilotCliRules::FromArguments(c.arguments).AllowsPath(c.path, "/work/repo"), c.allowed);
  }
}

TEST(CopilotCliRuleFilesTest, TheConfigurationFolderFollowsTheCLI) {
  struct Case {
    std::vector<std::string> arguments;
    std::string copilot_home;
    std::string approvals;
  };
  const std::vector<Case> cases = {
      {{"copilot"}, "", "/home/u/.copilot/permissions-config.json"},
      {{"copilot"}, "/opt/cp", "/opt/cp/permissions-config.json"},
      {{"copilot", "--config-dir", "/cfg"}, "/opt/cp", "/cfg/permissions-config.json"},
      {{"copilot", "--config-dir=/cfg"}, "", "/cfg/permissions-config.json"},
      {{"copilot", "--", "--config-dir", "/cfg"}, "", "/home/u/.copilot/permissions-config.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments) + " " + c.copilot_home);
    const CopilotCliRuleFiles files =
        CopilotCliRuleFiles::Locate(c.arguments, c.copilot_home, "/home/u");
    EXPECT_EQ(files.approvals, c.approvals);
    EXPECT_EQ(files.managed_settings, CopilotCliRuleFiles::kManagedSettings);
  }
}

}  // namespace
}  // namespace drov::infrastructure::hooks

#include "infrastructure/hooks/claude_permission_gate.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "infrastructure/hooks/claude_permission_rules.h"
#include "infrastructure/hooks/hook_test_support.h"
#include "infrastructure/project_root/git_project_root_detector.h"
#include "test_support.h"

namespace drov::infrastructure::hooks {
namespace {

namespace fs = std::filesystem;
using domain::hooks::AgentHookInput;

// The lists are read from the text without building the document, yet must
// be what the parsed document holds: the last of repeated keys counts, and
// values of the wrong kind, entries that are not strings and anything nested
// deeper give nothing.
TEST(PermissionListsTest, ReadsWhatTheParsedDocumentHolds) {
  const char* const cases[] = {
      R"j({"permissions":{"allow":["Bash(a)","Bash(b)"],"deny":["Bash(c)"],"ask":["Bash(d)"]}})j",
      R"j({"x":1,"permissions":{"allow":["Bash(a)", 5, null, ["Bash(n)"], {"k":"Bash(o)"}, "Bash(b)"]}})j",
      R"j({"permissions":{"allow":["Bash(a)"]},"permissions":{"deny":["Bash(z)"]}})j",
      R"j({"permissions":{"allow":["Bash(a)"]},"permissions":7})j",
      R"j({"permissions":{"allow":["Bash(a)"],"allow":"Bash(b)"}})j",
      R"j({"permissions":{"allow":"Bash(b)","allow":["Bash(c)"]}})j",
      R"j({"permissions":["Bash(a)"],"allow":["Bash(b)"]})j",
      R"j({"other":{"permissions":{"allow":["Bash(a)"]}},"list":[{"allow":["Bash(b)"]}]})j",
      R"j({"permissions":{"nested":{"allow":["Bash(a)"]},"deny":[["Bash(b)"]],"ask":[]}})j",
      R"j([{"permissions":{"allow":["Bash(a)"]}}])j",
      R"j("permissions")j",
      R"j({})j",
      R"j({"permissions":{"allow":["Bash(\u00e9 \"q\")"]}})j",
  };
  auto strings = [](const nlohmann::ordered_json& permissions, const char* name) {
    std::vector<std::string> out;
    auto list = permissions.find(name);
    if (list == permissions.end() || !list->is_array()) return out;
    for (const auto& entry : *list) {
      if (entry.is_string()) out.push_back(entry.get<std::string>());
    }
    return out;
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const auto document = nlohmann::ordered_json::parse(text);
    PermissionLists expected;
    if (document.is_object()) {
      auto permissions = document.find("permissions");
      if (permissions != document.end() && permissions->is_object()) {
        expected.allow = strings(*permissions, "allow");
        expected.deny = strings(*permissions, "deny");
        expected.ask = strings(*permissions, "ask");
      }
    }
    const std::optional<PermissionLists> read = PermissionLists::Read(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->allow, expected.allow);
    EXPECT_EQ(read->deny, expected.deny);
    EXPECT_EQ(read->ask, expected.ask);
  }
  for (const char* broken : {"", "{", R"j({"permissions":{"allow":["Bash(a)"]}} x)j",
                             "{\"permissions\":{\"allow\":[\"\xff\"]}}", "// c\n{}"}) {
    SCOPED_TRACE(broken);
    EXPECT_FALSE(PermissionLists::Read(broken).has_value());
  }
}

// An allow rule grants only what it plainly names; a deny or ask rule counts
// wherever it might apply. Either way the safe side is the agent's own flow.
TEST(BashPermissionRuleTest, GrantsStrictlyAndCoversBroadly) {
  struct Case {
    const char* rule;
    const char* command;
    bool grants;
    bool covers;
  };
  const Case cases[] = {
      {"Bash", "anything at all", true, true},
      {"Bash(*)", "rm -rf /", true, true},
      {"Bash(git status)", "git status", true, true},
      {"Bash(git status)", "git status -s", false, true},
      {"Bash(git status)", "git  status", false, true},
      {"Bash(git status)", "git stat", false, false},
      {"Bash(npm test:*)", "npm test", true, true},
      {"Bash(npm test:*)", "npm test -- --watch=false", true, true},
      {"Bash(npm test:*)", "npm testing", false, true},
      {"Bash(npm test:*)", "npm\ttest x", false, true},
      {"Bash(npm test:*)", "npm run test", false, false},
      {"Bash(git log *)", "git log -5", true, true},
      {"Bash(git log *)", "git log", false, true},
      {"Bash(git log *)", "git logx", false, false},
      {"Bash(git * main)", "git push origin main", true, true},
      {"Bash(git * main)", "git push origin main2", false, false},
      {"Bash(rm -rf:*)", "rm -rf build", true, true},
      {"Bash(rm -rf:*)", "rm  -rf build", false, true},
      {"Bash(rm -rf:*)", "rm -r build", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " / " + c.command);
    const std::optional<BashPermissionRule> rule = BashPermissionRule::Parse(c.rule);
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->Grants(c.command), c.grants);
    EXPECT_EQ(rule->Covers(c.command), c.covers);
  }
  for (const char* other : {"Read(./src/**)", "WebFetch", "Bashful(x)", "mcp__x", ""}) {
    EXPECT_FALSE(BashPermissionRule::Parse(other).has_value()) << other;
  }
}

class SettingsPermissionGateTest : public ::testing::Test {
 protected:
  SettingsPermissionGateTest() {
    fs::create_directories(home());
    fs::create_directories(project() / ".git");
    fs::create_directories(project() / "sub");
  }

  fs::path home() const { return temp_.path() / "home"; }
  fs::path project() const { return temp_.path() / "project"; }

  void WriteUser(const std::string& json) const { temp_.Write("home/.claude/settings.json", json); }

  SettingsPermissionGate Gate(std::optional<std::string> claude_project_dir = std::nullopt,
                              std::vector<std::string> managed = {}) const {
    return SettingsPermissionGate(
        detector_,
        {home().string(), config_dir_, std::move(claude_project_dir), (project() / "sub").string(), std::move(managed),
         (temp_.path() / "managed.d").string()},
        [this]() -> std::optional<ClaudeLaunch> {
          ++launches_;
          if (!agent_found_) return std::nullopt;
          return ClaudeLaunch{agent_arguments_, agent_cwd_};
        });
  }

  static AgentHookInput Call(const std::string& command, const std::string& payload_members = "") {
    return AgentHookInput{"Bash", command,
                          testing::Payload(R"({"hook_event_name":"PreToolUse","tool_name":"Bash")" +
                                           payload_members + "}"),
                          std::nullopt};
  }

  testing::TempDir temp_;
  project_root::GitProjectRootDetector detector_;
  /// The agent's process as the gate finds it.
  bool agent_found_ = true;
  std::vector<std::string> agent_arguments_;
  std::string agent_cwd_;
  std::optional<std::string> config_dir_;
  /// How often a gate looked for the agent's process.
  mutable int launches_ = 0;
};

TEST_F(SettingsPermissionGateTest, AllowsOnlyWhatTheUsersRulesLetRunUnasked) {
  WriteUser(R"j({"permissions":{"allow":["Bash(git status)","Bash(npm test:*)","Read(./x)"],)j"
            R"j("deny":["Bash(rm -rf:*)"],"ask":["Bash(git push:*)"]}})j");
  const std::string bypass = R"(,"permission_mode":"bypassPermissions")";
  struct Case {
    const char* command;
    std::string members;
    bool allowed;
  };
  const Case cases[] = {
      {"git status", "", true},
      {"npm test -- --watch=false", "", true},
      {"git status && npm test", "", true},
      {"git status ;npm test -- x", R"(,"permission_mode":"acceptEdits")", true},
      {"ls -la", "", false},                     // no rule
      {"npm testing", "", false},                // a prefix ends at a word's end
      {"git status && ls", "", false},           // every segment needs a rule
      {"rm -rf build", "", false},               // denied
      {"git status && rm -rf x", "", false},     // a denied segment
      {"git status || rm  -rf x", "", false},    // however it is spaced
      {"git push origin main", "", false},       // asked about
      {"ls -la", bypass, true},                  // the user let everything run
      {"git status && ls", bypass, true},        //
      {"rm -rf build", bypass, false},           // a deny rule still stands
      {"git push", bypass, false},               // and an ask rule
      {"git status", R"(,"permission_mode":7)", true},
  };
  const SettingsPermissionGate gate = Gate();
  for (const Case& c : cases) {
    EXPECT_EQ(gate.AllowsRewrite(Call(c.command, c.members)), c.allowed) << c.command << c.members;
  }
}

TEST_F(SettingsPermissionGateTest, ReadsTheProjectsFilesAndTheManagedSettings) {
  WriteUser(R"({"permissions":{"allow":["Bash"]}})");
  const AgentHookInput call = Call("make");
  EXPECT_TRUE(Gate().AllowsRewrite(call));

  // The project is found from the current directory ...
  temp_.Write("project/.claude/settings.local.json", R"j({"permissions":{"deny":["Bash(make)"]}})j");
  EXPECT_FALSE(Gate().AllowsRewrite(call));
  // ... unless the payload names another working directory ...
  fs::create_directories(temp_.path() / "other");
  const AgentHookInput elsewhere = Call("make", R"(,"cwd":")" + (temp_.path() / "other").string() + "\"");
  EXPECT_TRUE(Gate().AllowsRewrite(elsewhere));
  // ... but the agent's own working directory comes first ...
  agent_cwd_ = project().string();
  EXPECT_FALSE(Gate().AllowsRewrite(elsewhere));
  agent_cwd_.clear();
  // ... and Claude Code's project directory before everything.
  EXPECT_FALSE(Gate(project().string()).AllowsRewrite(elsewhere));
  EXPECT_TRUE(Gate((temp_.path() / "other").string()).AllowsRewrite(call));

  temp_.Write("project/.claude/settings.local.json", "{}");
  temp_.Write("project/.claude/settings.json", R"j({"permissions":{"ask":["Bash(make:*)"]}})j");
  EXPECT_FALSE(Gate().AllowsRewrite(call));
  temp_.Write("project/.claude/settings.json", "{}");

  const fs::path managed = temp_.Write("managed.json", R"({"permissions":{"deny":["Bash"]}})");
  EXPECT_FALSE(Gate(std::nullopt, {managed.string()}).AllowsRewrite(call));
  EXPECT_TRUE(Gate(std::nullopt, {(temp_.path() / "none.json").string()}).AllowsRewrite(call));
}

// A cloned project's own allow rules count only where the agent trusts the
// folder; its deny and ask rules always.
TEST_F(SettingsPermissionGateTest, AProjectsAllowRulesCountOnlyInATrustedFolder) {
  temp_.Write("project/.claude/settings.json", R"j({"permissions":{"allow":["Bash(rm:*)","Bash(make)"]}})j");
  temp_.Write("project/.claude/settings.local.json", R"j({"permissions":{"deny":["Bash(make)"]}})j");
  const std::string project_dir = project().string();
  const AgentHookInput rm = Call("rm -rf somedir");
  const AgentHookInput make = Call("make");
  EXPECT_FALSE(Gate(project_dir).AllowsRewrite(rm));  // no global configuration

  struct Case {
    std::string global_config;
    bool allowed;
  };
  const std::string key = nlohmann::json(project_dir).dump();
  const std::string parent_key = nlohmann::json(temp_.path().string()).dump();
  const Case cases[] = {
      {R"({"projects":{)" + key + R"(:{"hasTrustDialogAccepted":false}}})", false},
      {R"({"projects":{)" + key + R"(:{"allowedTools":[]}}})", false},
      {R"({"projects":{)" + key + R"(:{"hasTrustDialogAccepted":true}}})", true},
      {R"({"projects":{)" + parent_key + R"(:{"hasTrustDialogAccepted":true}}})", true},
      {R"({"projects":{"/elsewhere":{"hasTrustDialogAccepted":true}}})", false},
      {"{ broken", false},
  };
  for (const Case& c : cases) {
    temp_.Write("home/.claude.json", c.global_config);
    EXPECT_EQ(Gate(project_dir).AllowsRewrite(rm), c.allowed) << c.global_config;
    EXPECT_FALSE(Gate(project_dir).AllowsRewrite(make)) << c.global_config;
  }
  // Trusted, the agent still reads only the files --setting-sources names.
  temp_.Write("home/.claude.json", cases[2].global_config);
  agent_arguments_ = {"--setting-sources", "user,local"};
  EXPECT_FALSE(Gate(project_dir).AllowsRewrite(rm));
  agent_arguments_ = {"--setting-sources", "user,project"};
  EXPECT_TRUE(Gate(project_dir).AllowsRewrite(rm));
}

// CLAUDE_CONFIG_DIR moves both the user's settings and the global
// configuration that records trust.
TEST_F(SettingsPermissionGateTest, TheConfigDirectoryReplacesTheHomeFolder) {
  WriteUser(R"j({"permissions":{"allow":["Bash(make)"]}})j");
  temp_.Write("config/settings.json", R"j({"permissions":{"allow":["Bash(ls:*)"]}})j");
  temp_.Write("project/.claude/settings.json", R"j({"permissions":{"allow":["Bash(cargo build)"]}})j");
  const std::string key = nlohmann::json(project().string()).dump();
  temp_.Write("config/.claude.json", R"({"projects":{)" + key + R"(:{"hasTrustDialogAccepted":true}}})");
  config_dir_ = (temp_.path() / "config").string();
  const SettingsPermissionGate gate = Gate(project().string());
  EXPECT_FALSE(gate.AllowsRewrite(Call("make")));
  EXPECT_TRUE(gate.AllowsRewrite(Call("ls -la")));
  EXPECT_TRUE(gate.AllowsRewrite(Call("cargo build")));
  EXPECT_EQ(gate.UserSettingsFile(), (temp_.path() / "config" / "settings.json").string());
  config_dir_.reset();
  EXPECT_TRUE(Gate(project().string()).AllowsRewrite(Call("make")));
  EXPECT_FALSE(Gate(project().string()).AllowsRewrite(Call("cargo build")));  // ~/.claude.json trusts nothing
}

// The agent's command line adds rules of its own; where its process cannot
// be found nothing is known, so nothing is allowed.
TEST_F(SettingsPermissionGateTest, TheAgentsCommandLineAddsRules) {
  const std::string bypass = R"(,"permission_mode":"bypassPermissions")";
  const fs::path flag_file = temp_.Write("flags/deny.json", R"j({"permissions":{"deny":["Bash(rm:*)"]}})j");
  temp_.Write("flags/broken.json", "{ nope");
  agent_cwd_ = (temp_.path() / "flags").string();
  struct Case {
    std::vector<std::string> arguments;
    const char* command;
    std::string members;
    bool allowed;
  };
  const Case cases[] = {
      {{}, "echo hi && rm -rf somedir", bypass, true},
      {{"--disallowedTools", "Bash(rm:*)"}, "echo hi && rm -rf somedir", bypass, false},
      {{"--disallowed-tools=Bash(curl:*),Bash(rm:*)"}, "rm -rf somedir", bypass, false},
      {{"--disallowedTools", "Bash"}, "ls", bypass, false},
      {{"--settings", R"j({"permissions":{"deny":["Bash(rm:*)"]}})j"}, "rm -rf somedir", bypass, false},
      {{"--settings", R"j({"permissions":{"ask":["Bash(rm:*)"]}})j"}, "echo a; rm x", bypass, false},
      {{"--settings", flag_file.string()}, "rm -rf somedir", bypass, false},
      {{"--settings", "deny.json"}, "rm -rf somedir", bypass, false},  // beside the agent's directory
      {{"--settings", "broken.json"}, "ls", bypass, false},
      {{"--settings", "{ broken"}, "ls", bypass, false},
      {{"--settings", "missing.json"}, "ls", bypass, true},
      {{"--allowedTools", "Bash(git status:*)", "Read"}, "git status -s", "", true},
      {{"--allowedTools", "Bash(git status:*)"}, "git status && ls", "", false},
      {{"--allowedTools", "Bash(ls:*),Bash(git status:*)"}, "git status && ls", "", true},
      {{"--settings", R"j({"permissions":{"allow":["Bash(ls:*)"]}})j"}, "ls", "", true},
      {{"--dangerously-skip-permissions"}, "ls", "", true},
      {{"--permission-mode", "bypassPermissions"}, "ls", "", true},
      // The payload's mode is the session's own, which the user may have changed since.
      {{"--dangerously-skip-permissions"}, "ls", R"(,"permission_mode":"default")", false},
  };
  for (const Case& c : cases) {
    agent_arguments_ = c.arguments;
    EXPECT_EQ(Gate().AllowsRewrite(Call(c.command, c.members)), c.allowed)
        << ::testing::PrintToString(c.arguments) << " " << c.command << c.members;
  }
  agent_found_ = false;
  agent_arguments_.clear();
  EXPECT_FALSE(Gate().AllowsRewrite(Call("ls", bypass)));
}

// Every managed file counts, the drop-in directory's in name order; a
// managed "allowManagedPermissionRulesOnly" leaves only managed allow rules.
TEST_F(SettingsPermissionGateTest, ManagedSettingsIncludeTheirDropInDirectory) {
  WriteUser(R"j({"permissions":{"allow":["Bash(make)"]}})j");
  agent_arguments_ = {"--allowedTools", "Bash(ls:*)"};
  EXPECT_TRUE(Gate().AllowsRewrite(Call("make")));
  temp_.Write("managed.d/10-deny.json", R"j({"permissions":{"deny":["Bash(make)"]}})j");
  EXPECT_FALSE(Gate().AllowsRewrite(Call("make")));
  fs::remove(temp_.path() / "managed.d/10-deny.json");
  temp_.Write("managed.d/.hidden.json", R"j({"permissions":{"deny":["Bash(make)"]}})j");
  temp_.Write("managed.d/notes.txt", R"j({"permissions":{"deny":["Bash(make)"]}})j");
  EXPECT_TRUE(Gate().AllowsRewrite(Call("make")));
  temp_.Write("managed.d/20-only.json", R"j({"allowManagedPermissionRulesOnly":true,"permissions":{"allow":["Bash(cmake:*)"]}})j");
  EXPECT_FALSE(Gate().AllowsRewrite(Call("make")));
  EXPECT_FALSE(Gate().AllowsRewrite(Call("ls")));
  EXPECT_TRUE(Gate().AllowsRewrite(Call("cmake --build b")));
  temp_.Write("managed.d/30-broken.json", "{");
  EXPECT_FALSE(Gate().AllowsRewrite(Call("cmake --build b")));
}

// A file that is there but cannot be read may hold a deny rule.
TEST_F(SettingsPermissionGateTest, SettingsThatCannotBeReadAllowNothing) {
  const std::string bypass = R"(,"permission_mode":"bypassPermissions")";
  EXPECT_TRUE(Gate().AllowsRewrite(Call("make", bypass)));  // no settings at all
  for (const std::string& broken : {std::string("{ not json"), std::string(2 * 1024 * 1024, ' ')}) {
    WriteUser(broken);
    EXPECT_FALSE(Gate().AllowsRewrite(Call("make", bypass))) << broken.size();
  }
  fs::remove(home() / ".claude" / "settings.json");
  // A FIFO would block a reader that opened it; it must be refused at once.
  ASSERT_EQ(::mkfifo((home() / ".claude" / "settings.json").c_str(), 0600), 0);
  EXPECT_FALSE(Gate().AllowsRewrite(Call("make", bypass)));
  // Permission lists of the wrong shape add no rules and hide none.
  fs::remove(home() / ".claude" / "settings.json");
  WriteUser(R"({"permissions":{"allow":"Bash","deny":[1,null,{"a":1}]}})");
  EXPECT_FALSE(Gate().AllowsRewrite(Call("make")));
  EXPECT_TRUE(Gate().AllowsRewrite(Call("make", bypass)));
}

// Only a mode in which the agent runs an allowed command unasked may see a
// rewrite answered "allow"; in plan mode it would run what should be planned.
TEST_F(SettingsPermissionGateTest, OnlyModesThatRunAllowedCommandsUnaskedAllowARewrite) {
  WriteUser(R"j({"permissions":{"allow":["Bash(make)"]}})j");
  struct Case {
    std::string members;
    const char* command;
    bool allowed;
  };
  const Case cases[] = {
      {R"(,"permission_mode":"default")", "make", true},
      {R"(,"permission_mode":"acceptEdits")", "make", true},
      {R"(,"permission_mode":"dontAsk")", "make", true},
      {R"(,"permission_mode":"bypassPermissions")", "ls", true},
      {R"(,"permission_mode":"plan")", "make", false},
      {R"(,"permission_mode":"plan")", "ls", false},
      {R"(,"permission_mode":"somethingNew")", "make", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Gate().AllowsRewrite(Call(c.command, c.members)), c.allowed) << c.members << " " << c.command;
  }
  agent_arguments_ = {"--permission-mode", "plan"};
  EXPECT_FALSE(Gate().AllowsRewrite(Call("make")));
  agent_arguments_.clear();
  // Without a mode from the payload or the command line, the settings choose
  // how a session starts.
  WriteUser(R"j({"permissions":{"allow":["Bash(make)"],"defaultMode":"plan"}})j");
  EXPECT_FALSE(Gate().AllowsRewrite(Call("make")));
  EXPECT_TRUE(Gate().AllowsRewrite(Call("make", R"(,"permission_mode":"default")")));
  // Settings that refuse bypass mode leave only what the rules allow.
  temp_.Write("managed.d/00.json", R"j({"permissions":{"disableBypassPermissionsMode":"disable"}})j");
  WriteUser(R"j({"permissions":{"allow":["Bash(make)"]}})j");
  const std::string bypass = R"(,"permission_mode":"bypassPermissions")";
  EXPECT_TRUE(Gate().AllowsRewrite(Call("make", bypass)));
  EXPECT_FALSE(Gate().AllowsRewrite(Call("ls", bypass)));
}

// The sandbox checks what a command touches; a `drov` line would be judged
// differently, so nothing is rewritten while it is on in any source.
TEST_F(SettingsPermissionGateTest, TheSandboxInAnySourceAllowsNothing) {
  const std::string bypass = R"(,"permission_mode":"bypassPermissions")";
  EXPECT_TRUE(Gate().AllowsRewrite(Call("make", bypass)));
  WriteUser(R"j({"sandbox":{"enabled":true}})j");
  EXPECT_FALSE(Gate().AllowsRewrite(Call("make", bypass)));
  WriteUser(R"j({"sandbox":{"enabled":false}})j");
  EXPECT_TRUE(Gate().AllowsRewrite(Call("make", bypass)));
  temp_.Write("project/.claude/settings.local.json", R"j({"sandbox":{"enabled":true,"autoAllowBashIfSandboxed":true}})j");
  EXPECT_FALSE(Gate().AllowsRewrite(Call("make", bypass)));
  fs::remove(project() / ".claude/settings.local.json");
  agent_arguments_ = {"--settings", R"j({"sandbox":{"enabled":true}})j"};
  EXPECT_FALSE(Gate().AllowsRewrite(Call("make", bypass)));
}

// Every simple command needs its allow rule, those of a pipeline included.
TEST_F(SettingsPermissionGateTest, AllowRulesMustGrantEveryCommandOfAPipeline) {
  WriteUser(R"j({"permissions":{"allow":["Bash(git log:*)"]}})j");
  EXPECT_TRUE(Gate().AllowsRewrite(Call("git log -5")));
  EXPECT_FALSE(Gate().AllowsRewrite(Call("git log | head -5")));
  WriteUser(R"j({"permissions":{"allow":["Bash(git log:*)","Bash(head:*)"]}})j");
  EXPECT_TRUE(Gate().AllowsRewrite(Call("git log | head -5")));
  WriteUser(R"j({"permissions":{"allow":["Bash(git log:*)","Bash(head:*)"],"deny":["Bash(head -5)"]}})j");
  EXPECT_FALSE(Gate().AllowsRewrite(Call("git log | head -5")));
  // A line that cannot be read whole is never allowed.
  EXPECT_FALSE(Gate().AllowsRewrite(Call("git log $(echo x)", R"(,"permission_mode":"bypassPermissions")")));
}

// Claude Code applies its file tools' rules to shell commands that read or
// write the files: a rule anywhere in the working directory, or on a path
// the line names, keeps the line as it was sent.
TEST_F(SettingsPermissionGateTest, FileRulesKeepLinesThatMayTouchWhatTheyCover) {
  temp_.Write("project/secrets/key.txt", "k");
  temp_.Write("project/src/a.c", "a");
  temp_.Write("elsewhere/notes.txt", "n");
  const std::string cwd = R"(,"cwd":")" + project().string() + R"(","permission_mode":"bypassPermissions")";
  EXPECT_TRUE(Gate().AllowsRewrite(Call("cat src/a.c", cwd)));
  for (const char* rules : {R"j({"permissions":{"deny":["Read(./secrets/**)"]}})j",
                            R"j({"permissions":{"ask":["Read(./secrets/**)"]}})j",
                            R"j({"permissions":{"deny":["Edit(./secrets/**)"]}})j",
                            R"j({"permissions":{"deny":["Read(.env)"]}})j"}) {
    temp_.Write("project/.claude/settings.json", rules);
    EXPECT_FALSE(Gate().AllowsRewrite(Call("cat src/a.c", cwd))) << rules;
    EXPECT_FALSE(Gate().AllowsRewrite(Call("git status", cwd))) << rules;
  }
  // A rule elsewhere counts for the paths the line names.
  const std::string outside = (temp_.path() / "elsewhere").string();
  // "//" and the absolute path: the outside directory and what it holds.
  temp_.Write("project/.claude/settings.json", R"j({"permissions":{"deny":["Read(/)j" + outside + R"j(/**)"]}})j");
  EXPECT_TRUE(Gate().AllowsRewrite(Call("cat src/a.c", cwd)));
  EXPECT_FALSE(Gate().AllowsRewrite(Call("cat " + outside + "/notes.txt", cwd)));
  EXPECT_FALSE(Gate().AllowsRewrite(Call("ls " + outside, cwd)));
}

// Where the agent's added directories are asked for, they are those the
// agent applies.
TEST_F(SettingsPermissionGateTest, AddedDirectoriesAreThoseTheAgentApplies) {
  agent_cwd_ = project().string();
  agent_arguments_ = {"--add-dir", "../docs", "--add-dir=/abs/lib"};
  WriteUser(R"j({"permissions":{"additionalDirectories":["/abs/user"]}})j");
  const std::vector<std::string> expected{(temp_.path() / "docs").string(), "/abs/user", "/abs/lib"};
  std::vector<std::string> added = Gate().AddedDirectories(Call("ls"));
  std::sort(added.begin(), added.end());
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(added, sorted);
  agent_found_ = false;
  EXPECT_TRUE(Gate().AddedDirectories(Call("ls")).empty());
}

// A shell call asks for its added directories, then whether it may be
// rewritten: the agent's process and settings are read once for it.
TEST_F(SettingsPermissionGateTest, TheRulesOfOneCallAreReadOnce) {
  WriteUser(R"j({"permissions":{"allow":["Bash(ls:*)"],"additionalDirectories":["/abs/user"]}})j");
  const SettingsPermissionGate gate = Gate();
  const AgentHookInput call = Call("ls /abs/user");
  EXPECT_EQ(gate.AddedDirectories(call), std::vector<std::string>{"/abs/user"});
  EXPECT_TRUE(gate.AllowsRewrite(call));
  EXPECT_EQ(launches_, 1);
  EXPECT_TRUE(gate.AllowsRewrite(Call("ls")));  // another call reads them anew
  EXPECT_EQ(launches_, 2);
}

}  // namespace
}  // namespace drov::infrastructure::hooks

namespace drov::infrastructure::hooks {
namespace {

// A deny or ask rule about reading counts wherever it might apply.
TEST(ReadPermissionRuleTest, CoversBroadly) {
  struct Case {
    const char* rule;
    const char* path;
    bool covers;
  };
  const Case cases[] = {
      {"Read", "/p/anything.py", true},
      {"Read(**)", "/p/anything.py", true},
      {"Read(./.env)", "/p/.env", true},
      {"Read(./.env)", "/p/sub/.env", false},
      {"Read(.env)", "/p/sub/.env", true},
      {"Read(*.key)", "/p/a/b/c.key", true},
      {"Read(./secrets/**)", "/p/secrets/a/b.py", true},
      {"Read(./secrets)", "/p/secrets/b.py", true},
      {"Read(./secrets/)", "/p/secrets/b.py", true},
      {"Read(src/*.py)", "/p/src/big.py", true},
      {"Read(src/*.py)", "/p/lib/big.py", false},
      {"Read(//etc/passwd)", "/etc/passwd", true},
      {"Read(~/notes/**)", "/home/u/notes/x.md", true},
      {"Read(/private/**)", "/p/.claude/private/x.md", true},  // beside the settings file
      {"Read(/private/**)", "/p/private/x.md", true},          // or the project
      {"Read(/private/**)", "/q/private/x.md", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " / " + c.path);
    const std::optional<ReadPermissionRule> rule = ReadPermissionRule::Parse(c.rule);
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->Covers(c.path, "/p/.claude", "/p", "/home/u"), c.covers);
  }
  for (const char* other : {"Bash(cat x)", "Edit(./x)", "Reader", ""}) {
    EXPECT_FALSE(ReadPermissionRule::Parse(other).has_value()) << other;
  }
  // The editing tools' rules read the same way.
  for (const char* rule : {"Edit(./secrets/**)", "Write(./secrets/**)", "MultiEdit(./secrets/**)",
                           "NotebookEdit(./secrets/**)", "Read(./secrets/**)"}) {
    const std::optional<ReadPermissionRule> parsed = ReadPermissionRule::ParseFileTool(rule);
    ASSERT_TRUE(parsed.has_value()) << rule;
    EXPECT_TRUE(parsed->Covers("/p/secrets/a", "/p/.claude", "/p", "/home/u")) << rule;
  }
  for (const char* other : {"Bash(cat x)", "WebFetch", "Editor(./x)", "Grep(x)"}) {
    EXPECT_FALSE(ReadPermissionRule::ParseFileTool(other).has_value()) << other;
  }
}

// A command given a directory, or run in one, may read everything in it.
TEST(ReadPermissionRuleTest, MayApplyWithinADirectoryHoldingWhatItCovers) {
  struct Case {
    const char* rule;
    const char* directory;
    bool applies;
  };
  const Case cases[] = {
      {"Read", "/p", true},
      {"Read(./secrets/**)", "/p", true},
      {"Read(./secrets/**)", "/p/secrets", true},
      {"Read(./secrets/**)", "/p/secrets/deep", true},
      {"Read(./secrets/**)", "/p/src", false},
      {"Read(./.env)", "/p", true},
      {"Read(./.env)", "/p/src", false},
      {"Read(.env)", "/p/src", true},  // a name at any depth
      {"Read(//etc/**)", "/p", false},
      {"Read(//etc/**)", "/", true},
      {"Read(~/.ssh/**)", "/p", false},
      {"Read(~/.ssh/**)", "/home/u", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " / " + c.directory);
    const std::optional<ReadPermissionRule> rule = ReadPermissionRule::Parse(c.rule);
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->MayApplyWithin(c.directory, "/p/.claude", "/p", "/home/u"), c.applies);
  }
}

TEST_F(SettingsPermissionGateTest, AnOutlineIsRefusedWhereTheUsersReadRulesDenyOrAsk) {
  for (const char* file : {"src/big.py", "secret/big.py", "src/server.key"}) temp_.Write(std::string("project/") + file, "x");
  auto read = [&](const std::string& path) {
    return AgentHookInput{"Read", std::string(),
                          testing::Payload(R"({"tool_name":"Read","cwd":")" + project().string() + R"("})"), path};
  };
  EXPECT_TRUE(Gate().AllowsRedirect(read("src/big.py")));
  EXPECT_FALSE(Gate().AllowsRedirect(read("")));
  WriteUser(R"j({"permissions":{"allow":["Read(./src/**)"],"deny":["Read(./secret/**)"],"ask":["Read(*.key)"]}})j");
  EXPECT_TRUE(Gate().AllowsRedirect(read("src/big.py")));
  EXPECT_FALSE(Gate().AllowsRedirect(read("secret/big.py")));
  EXPECT_FALSE(Gate().AllowsRedirect(read((project() / "secret/big.py").string())));
  EXPECT_FALSE(Gate().AllowsRedirect(read("src/server.key")));
  agent_arguments_ = {"--disallowedTools", "Read(./src/**)"};
  EXPECT_FALSE(Gate().AllowsRedirect(read("src/big.py")));
  agent_arguments_.clear();
  temp_.Write("project/.claude/settings.local.json", "{ broken");
  EXPECT_FALSE(Gate().AllowsRedirect(read("src/big.py")));
  fs::remove(project() / ".claude/settings.local.json");
  agent_found_ = false;
  EXPECT_FALSE(Gate().AllowsRedirect(read("src/big.py")));
}

// The agent reads without asking only inside its working directories: the
// call's "cwd" and the directories added on its command line or in settings
// it applies. From repo/src, repo/docs/big.md is outside.
TEST_F(SettingsPermissionGateTest, AnOutlineIsGivenOnlyInsideTheAgentsWorkingDirectories) {
  temp_.Write("project/docs/big.md", "x");
  temp_.Write("project/sub/big.py", "x");
  temp_.Write("lib/big.py", "x");
  fs::create_directories(temp_.path() / "links");
  fs::create_symlink(project() / "docs" / "big.md", project() / "sub" / "link.md");
  auto read = [&](const std::string& path) {
    const std::string cwd = (project() / "sub").string();
    return AgentHookInput{"Read", std::string(), testing::Payload(R"({"tool_name":"Read","cwd":")" + cwd + R"("})"),
                          path};
  };
  agent_cwd_ = (project() / "sub").string();
  EXPECT_TRUE(Gate().AllowsRedirect(read("big.py")));
  EXPECT_FALSE(Gate().AllowsRedirect(read("../docs/big.md")));
  EXPECT_FALSE(Gate().AllowsRedirect(read((project() / "docs/big.md").string())));
  EXPECT_FALSE(Gate().AllowsRedirect(read("link.md")));  // its real path is outside
  EXPECT_FALSE(Gate().AllowsRedirect(read("missing.py")));
  agent_arguments_ = {"--add-dir", "../docs", (temp_.path() / "lib").string()};
  EXPECT_TRUE(Gate().AllowsRedirect(read("../docs/big.md")));
  EXPECT_TRUE(Gate().AllowsRedirect(read((temp_.path() / "lib/big.py").string())));
  agent_arguments_.clear();
  WriteUser(R"j({"permissions":{"additionalDirectories":[")j" + (project() / "docs").string() + R"j("]}})j");
  EXPECT_TRUE(Gate().AllowsRedirect(read("../docs/big.md")));
  // An untrusted project's own added directories do not count.
  WriteUser("{}");
  temp_.Write("project/sub/.claude/settings.json", R"j({"permissions":{"additionalDirectories":["../docs"]}})j");
  EXPECT_FALSE(Gate().AllowsRedirect(read("../docs/big.md")));
}

}  // namespace
}  // namespace drov::infrastructure::hooks

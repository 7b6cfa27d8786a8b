#include "infrastructure/hooks/codex_exec_policy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace drov::infrastructure::hooks {
namespace {

constexpr const char* kRules = R"(
# The user's own rules.
prefix_rule(
    pattern = ["rm"],
    decision = "forbidden",
    justification = "use trash",
    match = [["rm", "-rf", "x"]],
)
prefix_rule(pattern=["git", ["push", "fetch"]], decision='prompt')
prefix_rule(pattern=["ls"], decision="allow")
prefix_rule(pattern=["npm", "test"])
)";

TEST(CodexExecPolicyTest, EveryRuleGovernsItsLines) {
  const std::optional<CodexExecPolicy> policy = CodexExecPolicy::Parse(kRules);
  ASSERT_TRUE(policy.has_value());
  using Word = CodexExecPolicy::Word;
  EXPECT_EQ(policy->patterns(),
            (std::vector<std::vector<Word>>{{{"rm"}}, {{"git"}, {"push", "fetch"}}, {{"ls"}}, {{"npm"}, {"test"}}}));
  struct Case {
    std::string line;
    bool restricted;
  };
  const std::vector<Case> cases = {
      {"rm -rf somedir", true},
      {"/bin/rm x", true},
      {"echo hi && rm -rf somedir", true},
      {"LANG=C rm x", true},
      {"git status; git push origin", true},
      {"cat a | rm", true},
      {"git fetch", true},
      {"git status", false},
      // An allowed line runs outside the sandbox; its drov form would not.
      {"ls -la", true},
      {"npm test", true},
      {"npm run build", false},
      {"echo 'rm -rf x'", false},
      {"echo \"$(rm x)\"", true},  // not split: counted as restricted
      {"echo 'open", true},
  };
  for (const Case& c : cases) EXPECT_EQ(policy->Restricts(c.line), c.restricted) << c.line;
}

TEST(CodexExecPolicyTest, RulesThatCannotBeReadAreUnknown) {
  for (const char* text : {
           "prefix_rule(pattern=[\"rm\"], decision=\"forbidden\"",
           "prefix_rule(pattern=rm)",
           "prefix_rule(decision=\"forbidden\")",
           "prefix_rule(pattern=[\"rm\"], decision=\"x)",
           // Anything but the calls Drov knows may change what Codex decides.
           "prefix_rule(pattern=[\"rm\"], decision=\"deny\")",
           "prefix_rule(pattern=[\"rm\"], when=\"always\")",
           "load(\"other.rules\", \"rule\")",
           "x = [\"rm\"]\nprefix_rule(pattern=x)",
           "def rule():\n  pass",
           "exec_rule(pattern=[\"rm\"])",
       }) {
    EXPECT_FALSE(CodexExecPolicy::Parse(text).has_value()) << text;
  }
  EXPECT_FALSE(CodexExecPolicy::Parse("").value().Restricts("rm -rf /"));
  // Where programs live and which hosts may be reached decide no command.
  const std::optional<CodexExecPolicy> others = CodexExecPolicy::Parse(
      "host_executable(name=\"git\", paths=[\"/usr/bin/git\"])\n"
      "network_rule(host=\"example.com\", protocol=\"https\", decision=\"allow\")\n");
  ASSERT_TRUE(others.has_value());
  EXPECT_TRUE(others->patterns().empty());
}

TEST(CodexExecPolicyTest, ReadsTheUsersTheSystemsAndEachProjectLayersFolder) {
  EXPECT_EQ(CodexExecPolicy::RulesFolders("/home/u/.codex", "/w/proj/sub"),
            (std::vector<std::string>{"/home/u/.codex/rules", "/etc/codex/rules",
                                      "/w/proj/sub/.codex/rules", "/w/proj/.codex/rules",
                                      "/w/.codex/rules", "/.codex/rules"}));
  EXPECT_EQ(CodexExecPolicy::RulesFolders("/c", "/"),
            (std::vector<std::string>{"/c/rules", "/etc/codex/rules", "/.codex/rules"}));
}

TEST(CodexExecPolicyTest, LoadsEveryRulesFileOfTheCodexHomeAndOfTheProject) {
  testing::TempDir temp;
  const std::string home = (temp.path() / "codex").string();
  const std::string work = (temp.path() / "repo" / "sub").string();
  std::filesystem::create_directories(work);
  EXPECT_TRUE(CodexExecPolicy::Load(home, work).value().patterns().empty());

  temp.Write("codex/rules/default.rules",
             "prefix_rule(pattern=[\"rm\"], decision=\"forbidden\")\n");
  temp.Write("codex/rules/notes.txt", "not rules (");
  EXPECT_TRUE(CodexExecPolicy::Load(home, work).value().Restricts("rm x"));
  EXPECT_FALSE(CodexExecPolicy::Load(home, work).value().Restricts("git status"));

  // A project's rules, at the repository root and in the directory itself.
  temp.Write("repo/.codex/rules/project.rules",
             "prefix_rule(pattern=[\"git\", \"status\"], decision=\"forbidden\")\n");
  temp.Write("repo/sub/.codex/rules/here.rules",
             "prefix_rule(pattern=[\"make\"], decision=\"prompt\")\n");
  const std::optional<CodexExecPolicy> policy = CodexExecPolicy::Load(home, work);
  ASSERT_TRUE(policy.has_value());
  EXPECT_TRUE(policy->Restricts("git status"));
  EXPECT_TRUE(policy->Restricts("make all"));
  EXPECT_FALSE(policy->Restricts("git diff"));

  // Rules that exist but cannot be read or understood make the rules unknown.
  temp.Write("repo/.codex/rules/broken.rules", "prefix_rule(pattern=[");
  EXPECT_FALSE(CodexExecPolicy::Load(home, work).has_value());
  std::filesystem::remove(temp.path() / "repo" / ".codex" / "rules" / "broken.rules");
  std::filesystem::remove_all(temp.path() / "repo" / "sub" / ".codex" / "rules");
  temp.Write("repo/sub/.codex/rules", "a file where a folder should be\n");
  EXPECT_FALSE(CodexExecPolicy::Load(home, work).has_value());
  EXPECT_FALSE(CodexExecPolicy::Load(home, "relative/dir").has_value());
}

}  // namespace
}  // namespace drov::infrastructure::hooks

#include "infrastructure/hooks/codex_exec_policy.h"

#include <gtest/gtest.h>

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
  for (const char* text : {"prefix_rule(pattern=[\"rm\"], decision=\"forbidden\"", "prefix_rule(pattern=rm)",
                           "prefix_rule(decision=\"forbidden\")", "prefix_rule(pattern=[\"rm\"], decision=\"x)"}) {
    EXPECT_FALSE(CodexExecPolicy::Parse(text).has_value()) << text;
  }
  EXPECT_FALSE(CodexExecPolicy::Parse("").value().Restricts("rm -rf /"));
}

TEST(CodexExecPolicyTest, LoadsEveryRulesFileOfTheCodexHome) {
  testing::TempDir home;
  EXPECT_TRUE(CodexExecPolicy::Load(home.path().string()).value().patterns().empty());
  home.Write("rules/default.rules", "prefix_rule(pattern=[\"rm\"], decision=\"forbidden\")\n");
  home.Write("rules/notes.txt", "not rules (");
  EXPECT_TRUE(CodexExecPolicy::Load(home.path().string()).value().Restricts("rm x"));
  home.Write("rules/broken.rules", "prefix_rule(pattern=[");
  EXPECT_FALSE(CodexExecPolicy::Load(home.path().string()).has_value());
}

}  // namespace
}  // namespace drov::infrastructure::hooks

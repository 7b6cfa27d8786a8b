#include "infrastructure/hooks/claude_compression_summary.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace drov::infrastructure::hooks {
namespace {

TEST(ClaudeCompressionSummaryTest, NamesWhatTheUsersRulesLetRunUnasked) {
  testing::TempDir dir;
  const std::string user = (dir.path() / "settings.json").string();
  const std::string managed = dir.Write("managed.json", R"j({"permissions":{"allow":["Bash(make)"]}})j").string();
  const std::string tail = " Other commands run as without Drov; your permission rules are left unchanged.";
  struct Case {
    std::string settings;  // empty: no file
    std::string summary;
  };
  const std::string wrapped = "the reading, building, testing and listing commands Drov wraps";
  const Case cases[] = {
      {"", "Compressed: " + wrapped + " that your permission rules allow without asking (Bash(make)), or all of "
           "them in bypass mode." + tail},
      {R"j({"permissions":{"allow":["Read","Bash(git status:*)"]}})j",
       "Compressed: " + wrapped + " that your permission rules allow without asking (Bash(make), "
       "Bash(git status:*)), or all of them in bypass mode." + tail},
      {R"j({"permissions":{"defaultMode":"bypassPermissions"}})j",
       "Compressed: " + wrapped + " (bypass mode), except where a deny or ask rule applies." + tail},
      {"{ broken", "Compressed: " + wrapped + " that your permission rules allow without asking (Bash(make)), or "
                   "all of them in bypass mode." + tail},
  };
  for (const Case& c : cases) {
    if (!c.settings.empty()) dir.Write("settings.json", c.settings);
    EXPECT_EQ(ClaudeCompressionSummary({managed}, user), c.summary) << c.settings;
  }
  EXPECT_EQ(ClaudeCompressionSummary({}, (dir.path() / "none.json").string()),
            "Compressed: only " + wrapped + " that your permission rules allow without asking (none yet), or all "
            "of them in bypass mode." + tail);
}

}  // namespace
}  // namespace drov::infrastructure::hooks

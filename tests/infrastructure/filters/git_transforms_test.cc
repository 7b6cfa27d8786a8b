#include "infrastructure/filters/git_transforms.h"

#include <gtest/gtest.h>

#include <string>

#include "filter_test_support.h"
#include "infrastructure/filters/transform_helpers.h"

namespace drov::infrastructure::filters::transforms {
namespace {

using testing::FilterFixture;

TEST(TransformHelpersTest, CompactLinesDropsBlankLinesAndMarksTheRest) {
  std::string text;
  for (int i = 1; i <= 13; ++i) text += "line " + std::to_string(i) + "\n\n";
  std::string expected;
  for (int i = 1; i <= 10; ++i) expected += (i > 1 ? "\n" : "") + ("line " + std::to_string(i));
  EXPECT_EQ(CompactLines(text, 10), expected + "\n... (3 more lines)");
  EXPECT_EQ(CompactLines("a\r\n \r\nb", 10), "a\nb");
}

TEST(TransformHelpersTest, LinesTakeCrLfAsOneBreak) {
  const auto lines = Lines("a\r\nb\rc\n\r\n");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], "b\rc");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "");
}

TEST(TransformHelpersTest, NumbersParseLikeInt32) {
  EXPECT_EQ(TryParseInt32(" 42 "), 42);
  EXPECT_EQ(TryParseInt32("+7"), 7);
  EXPECT_EQ(TryParseInt32("-7"), -7);
  EXPECT_EQ(TryParseInt32("2147483648"), std::nullopt);
  EXPECT_EQ(TryParseInt32("4x"), std::nullopt);
  EXPECT_EQ(TryParseInt32(""), std::nullopt);
  EXPECT_EQ(ParseInt32OrZero("99999999999"), 0);
}

// Real `git status` output captured from git 2.39.
TEST(GitStatusTest, SummarisesRealStatusOutput) {
  const struct {
    const char* fixture;
    const char* expected;
  } cases[] = {
      {"git_status_clean.txt", "main\nclean"},
      {"git_status_mixed.txt",
       "main ahead 2\nstaged: ~b.txt +new.txt\nunstaged: ~c.txt\nuntracked: d.txt"},
      {"git_status_detached.txt", "?\nunstaged: ~b.txt"},
      // "no changes added to commit" closes the untracked list; it is no file.
      {"git_status_unstaged_untracked.txt", "main\nunstaged: ~c.txt\nuntracked: u.txt"},
      // Deleted, type-changed and intent-to-add renamed work-tree files are
      // changes too.
      {"git_status_unstaged_kinds.txt",
       "main ahead 2\nstaged: ~b.txt +new.txt >old.txt -> renamed.txt\n"
       "unstaged: ~c.txt -gone.txt ~link (typechange)\nuntracked: d.txt"},
      {"git_status_unstaged_rename.txt", "main ahead 2\nunstaged: >a.txt -> a2.txt"},
      // A merge in conflict must not read as just the branch name.
      {"git_status_conflict.txt",
       "main\nconflicts: added.txt (both added), both.txt (both modified), "
       "theirs_del.txt (deleted by them)\nuntracked: untracked.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GitStatus(FilterFixture(c.fixture)), c.expected) << c.fixture;
  }
}

TEST(GitStatusTest, ConflictsAloneStillShow) {
  const std::string text =
      "On branch main\nYou have unmerged paths.\n\nUnmerged paths:\n"
      "\tboth deleted:    gone.txt\n\tadded by us:     ours.txt\n\tdeleted by us:   x.txt\n"
      "\tadded by them:   theirs.txt\n";
  EXPECT_EQ(GitStatus(text),
            "main\nconflicts: gone.txt (both deleted), ours.txt (added by us), x.txt (deleted by "
            "us), theirs.txt (added by them)");
}

TEST(GitStatusTest, IgnoredFilesAreNotUntracked) {
  const std::string text =
      "On branch main\nUntracked files:\n\tnew.txt\n\nIgnored files:\n\tbuild/\n";
  EXPECT_EQ(GitStatus(text), "main\nuntracked: new.txt");
}

TEST(GitStatusTest, OtherTextIsCompacted) {
  EXPECT_EQ(GitStatus("\n  fatal: not a git repository\n\n"), "fatal: not a git repository");
}

TEST(GitLogTest, FullFormatBecomesOneLinePerCommit) {
  EXPECT_EQ(GitLog(FilterFixture("git_log_patch.txt")),
            "7ce074e Change b\n0dfe187 Add four to a\n[2 commits, +2/-1 total]");
  EXPECT_EQ(GitLog(FilterFixture("git_log_full.txt")),
            "7ce074e Change b\n0dfe187 Add four to a\ne2780c5 Initial commit");
}

TEST(GitLogTest, OneLineFormatIsCappedAtOneHundred) {
  EXPECT_EQ(GitLog(FilterFixture("git_log_oneline.txt")),
            "7ce074e Change b\n0dfe187 Add four to a\ne2780c5 Initial commit\n");
  std::string text;
  std::string first_hundred;
  for (int i = 0; i < 150; ++i) {
    const std::string line = "abc" + std::to_string(i) + " subject";
    text += (i ? "\n" : "") + line;
    if (i < 100) first_hundred += (i ? "\n" : "") + line;
  }
  EXPECT_EQ(GitLog(text),
            first_hundred + "\n... (50 more commits, use git log --max-count=N to see all)");
}

TEST(GitLogTest, MoreThanOneHundredCommitsAreCapped) {
  std::string text;
  for (int i = 0; i < 102; ++i) text += "commit 0123456789abcdef\n\n    msg\n\n";
  const std::string out = GitLog(text);
  EXPECT_TRUE(
      out.ends_with("0123456 msg\n... (2 more commits, use git log --max-count=N to see all)"));
  EXPECT_EQ(GitLog("commit abc\n"), "abc");  // short hashes are kept whole
}

TEST(GitDiffTest, KeepsChangesAndThreeContextLines) {
  EXPECT_EQ(GitDiff(FilterFixture("git_diff_u10.txt")),
            "diff --git a/nums.txt b/nums.txt\n--- a/nums.txt\n+++ b/nums.txt\n"
            "@@ -1,20 +1,20 @@\n 1\n 2\n 3\n-4\n+changed4\n 5\n 6\n 7\n-15\n+changed15\n"
            " 16\n 17\n 18");
  // Nothing retained: the text comes back as it was.
  EXPECT_EQ(GitDiff("index abc..def"), "index abc..def");
}

}  // namespace
}  // namespace drov::infrastructure::filters::transforms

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
      {"git_status_detached.txt", "HEAD detached at 7ce074e\nunstaged: ~b.txt"},
      // "no changes added to commit" closes the untracked list; it is no file.
      {"git_status_unstaged_untracked.txt", "main\nunstaged: ~c.txt\nuntracked: u.txt"},
      // Deleted, type-changed and intent-to-add renamed work-tree files are
      // changes too.
      {"git_status_unstaged_kinds.txt",
       "main ahead 2\nstaged: ~b.txt +new.txt >old.txt -> renamed.txt\n"
       "unstaged: ~c.txt -gone.txt ~link (typechange)\nuntracked: d.txt"},
      {"git_status_unstaged_rename.txt", "main ahead 2\nunstaged: >a.txt -> a2.txt"},
      // A branch behind or diverged from its upstream must say so.
      {"git_status_behind.txt", "main behind 1\nclean"},
      {"git_status_diverged.txt", "main ahead 1, behind 1\nclean"},
      // A merge in conflict must not read as just the branch name.
      {"git_status_conflict.txt",
       "main\nYou have unmerged paths.\n(fix conflicts and run \"git commit\")\n"
       "(use \"git merge --abort\" to abort the merge)\n"
       "conflicts: added.txt (both added), both.txt (both modified), "
       "theirs_del.txt (deleted by them)\nuntracked: untracked.txt"},
      // An operation in progress says so, with the hints that go on or back
      // out of it (git 2.39).
      {"git_status_rebase.txt",
       "interactive rebase in progress; onto 238f871\n"
       "Last command done (1 command done):\npick 0418560 topic change\n"
       "Next command to do (1 remaining command):\npick 99d691d topic second\n"
       "(use \"git rebase --edit-todo\" to view and edit)\n"
       "You are currently rebasing branch 'topic' on '238f871'.\n"
       "(fix conflicts and then run \"git rebase --continue\")\n"
       "(use \"git rebase --skip\" to skip this patch)\n"
       "(use \"git rebase --abort\" to check out the original branch)\n"
       "conflicts: f.txt (both modified)"},
      {"git_status_merge.txt",
       "main\nYou have unmerged paths.\n(fix conflicts and run \"git commit\")\n"
       "(use \"git merge --abort\" to abort the merge)\nconflicts: f.txt (both modified)"},
      {"git_status_cherry_pick.txt",
       "main\nYou are currently cherry-picking commit 0418560.\n"
       "(fix conflicts and run \"git cherry-pick --continue\")\n"
       "(use \"git cherry-pick --skip\" to skip this patch)\n"
       "(use \"git cherry-pick --abort\" to cancel the cherry-pick operation)\n"
       "conflicts: f.txt (both modified)"},
      {"git_status_revert.txt",
       "main\nYou are currently reverting commit c332af5.\n"
       "(fix conflicts and run \"git revert --continue\")\n"
       "(use \"git revert --skip\" to skip this patch)\n"
       "(use \"git revert --abort\" to cancel the revert operation)\n"
       "conflicts: f.txt (both modified)"},
      {"git_status_bisect.txt",
       "HEAD detached at ba83072\nYou are currently bisecting, started from branch 'main'.\n"
       "(use \"git bisect reset\" to get back to the original branch)\nclean"},
      {"git_status_am.txt",
       "main\nYou are in the middle of an am session.\n"
       "(fix conflicts and then run \"git am --continue\")\n"
       "(use \"git am --skip\" to skip this patch)\n"
       "(use \"git am --abort\" to restore the original branch)\nclean"},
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
            "main\nYou have unmerged paths.\n"
            "conflicts: gone.txt (both deleted), ours.txt (added by us), x.txt (deleted by "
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
  // -p asked for the patch: it stays, compacted as a diff is.
  EXPECT_EQ(GitLog(FilterFixture("git_log_patch.txt")),
            "7ce074e Change b\n"
            "diff --git a/b.txt b/b.txt\n--- a/b.txt\n+++ b/b.txt\n@@ -1 +1 @@\n-base\n+base2\n"
            "0dfe187 Add four to a\n"
            "diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n@@ -1,3 +1,4 @@\n"
            " one\n two\n three\n+four");
  EXPECT_EQ(GitLog(FilterFixture("git_log_full.txt")),
            "7ce074e Change b\n0dfe187 Add four to a\ne2780c5 Initial commit");
}

TEST(GitLogTest, StatKeepsEachCommitsChangedFiles) {
  const std::string text = FilterFixture("git_log_stat.txt");
  const std::string out = GitLog(text);
  EXPECT_TRUE(
      out.starts_with("7553fc9 Append tails to three modules\n"
                      " src/core/module_3.txt | 1 +\n"
                      " src/core/module_7.txt | 1 +\n"
                      " 2 files changed, 2 insertions(+)\n"
                      "cc2d40c Edit every module header\n"
                      " docs/module_19.txt     | 21 ++++++++++++++++++++-\n"))
      << out;
  EXPECT_NE(out.find(" 21 files changed, 252 insertions(+), 21 deletions(-)"), std::string::npos);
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
  // Listings outside a patch are data: every line stays.
  for (const char* fixture :
       {"git_diff_stat.txt", "git_diff_name_only.txt", "git_diff_name_status.txt",
        "git_diff_numstat.txt", "git_diff_dirstat.txt"}) {
    const std::string text = FilterFixture(fixture);
    EXPECT_EQ(GitDiff(text), text) << fixture;
  }
  // Nothing retained: the text comes back as it was.
  EXPECT_EQ(GitDiff("index abc..def"), "index abc..def");
}

}  // namespace
}  // namespace drov::infrastructure::filters::transforms

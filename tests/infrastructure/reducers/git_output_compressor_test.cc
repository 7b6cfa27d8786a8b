#include "infrastructure/reducers/git_output_compressor.h"

#include <gtest/gtest.h>

#include "common/result.h"
#include "infrastructure/reducers/reducer_test_support.h"

namespace drov::infrastructure::reducers {
namespace {

using domain::runner::CommandOutput;
using domain::runner::CompressionOptions;
using drov::testing::Expectation;
using drov::testing::ExpectedFixture;
using drov::testing::ExpectResult;
using drov::testing::Invocation;
using drov::testing::ReducerFixture;
using drov::testing::Stdout;
using drov::testing::TestTokenCounter;

struct FixtureCase {
  std::string name;  // <name>.txt is the input, <name>.expected the result
  std::vector<std::string> args;
  std::string reducer_id;
  std::string stage;
  bool truncated;
};

// Output of real git runs (see make_fixtures.sh).
TEST(GitOutputCompressorTest, ReducesRealGitOutput) {
  const FixtureCase cases[] = {
      {"diff_rename_delete", {"diff", "--cached", "-M"}, "git-diff", "parse-diff", false},
      {"diff_400", {"diff"}, "git-diff", "parse-diff", true},
      // Nothing of a long name list is diff structure: it comes back whole
      // instead of empty.
      {"diff_name_only_300", {"diff", "--name-only"}, "git-diff", "parse-diff", false},
      {"log_50", {"log", "-50"}, "git-log", "parse-log", false},
  };
  GitOutputCompressor git(TestTokenCounter());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = ReducerFixture("git/" + c.name + ".txt");
    auto result =
        git.Compress(Invocation("git", c.args), Stdout(input), CompressionOptions::Default());
    ExpectResult(
        result,
        {ExpectedFixture("git/" + c.name + ".expected"), c.reducer_id, {c.stage}, c.truncated},
        input);
  }
}

TEST(GitOutputCompressorTest, LongDiffReductionIsSmallerThanItsInput) {
  GitOutputCompressor git(TestTokenCounter());
  auto result =
      git.Compress(Invocation("git", {"diff"}), Stdout(ReducerFixture("git/diff_400.txt")),
                   CompressionOptions::Default());
  EXPECT_LT(result.compressed_tokens, result.original_tokens);
  EXPECT_EQ(result.text.find("\n line "), std::string::npos) << "context lines must go";
}

// A long diff loses its context, never what says how a file changed: the
// real capture holds a new, a deleted and a renamed file (no hunks), and a
// merge's combined diff marks lines changed against its second parent with
// a leading blank.
TEST(GitOutputCompressorTest, LongDiffKeepsHowEachFileChanged) {
  GitOutputCompressor git(TestTokenCounter());
  const std::string real =
      drov::testing::ReadFile(drov::testing::Fixture("filters/git_diff_many_files.txt"));
  const std::string kept =
      git.Compress(Invocation("git", {"diff"}), Stdout(real), CompressionOptions::Default()).text;
  for (const char* line : {"diff --git a/fresh.c b/fresh.c\nnew file mode 100644",
                           "diff --git a/old_name.c b/new_name.c\nsimilarity index 100%\n"
                           "rename from old_name.c\nrename to new_name.c",
                           "diff --git a/obsolete.c b/obsolete.c\ndeleted file mode 100644"}) {
    EXPECT_NE(kept.find(line), std::string::npos) << line;
  }

  std::string merge =
      "diff --cc m.c\nindex 1,2..3\n--- a/m.c\n+++ b/m.c\n@@@ -1,200 -1,200 +1,200 @@@\n";
  for (int i = 0; i < 160; ++i) merge += "  same " + std::to_string(i) + "\n";
  merge += " +theirs\n- ours\n++both\n";
  EXPECT_EQ(
      git.Compress(Invocation("git", {"diff"}), Stdout(merge), CompressionOptions::Default()).text,
      "diff --cc m.c\n--- a/m.c\n+++ b/m.c\n@@@ -1,200 -1,200 +1,200 @@@\n +theirs\n- "
      "ours\n++both");
}

std::string Lines(int count, const std::string& prefix) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += prefix + std::to_string(i) + "\n";
  return text;
}

// A diff whose split yields `total_lines` lines (the empty piece after the
// final line feed included): header, hunk, one change and context.
std::string DiffOfLines(int total_lines) {
  std::string head =
      "diff --git a/f.txt b/f.txt\nindex 1..2 100644\n--- a/f.txt\n+++ b/f.txt\n"
      "@@ -1,9 +1,9 @@\n-old\n+new\n";
  return head + Lines(total_lines - 8, " context ");
}

TEST(GitOutputCompressorTest, FormsAndEdgeCases) {
  const std::string kDiff150 = DiffOfLines(150);
  const std::string kDiff151 = DiffOfLines(151);
  const std::string kColouredDiff =
      "\x1b[1mdiff --git a/f.txt b/f.txt\x1b[m\n\x1b[1m--- a/f.txt\x1b[m\n"
      "\x1b[1m+++ b/f.txt\x1b[m\n\x1b[36m@@ -1,160 +1,160 @@\x1b[m\n" +
      Lines(160, "\x1b[31m-old \x1b[m\n\x1b[32m+new ");
  const std::string kDiffHead =
      "diff --git a/f.txt b/f.txt\n--- a/f.txt\n+++ b/f.txt\n@@ -1,9 +1,9 @@\n-old\n+new";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    CommandOutput output;
    Expectation expected;
  };
  const Case cases[] = {
      {"150 lines keep their context",
       {"diff"},
       Stdout(kDiff150),
       {std::string(common::TrimEnd(kDiff150)), "git-diff", {"parse-diff"}, false}},
      {"151 lines lose their context",
       {"diff"},
       Stdout(kDiff151),
       {kDiffHead, "git-diff", {"parse-diff"}, true}},
      {"--stat returns the output as it is",
       {"diff", "HEAD~1", "--stat"},
       Stdout(" a.txt | 2 +-\n 1 file changed, 1 insertion(+), 1 deletion(-)\n\n"),
       {" a.txt | 2 +-\n 1 file changed, 1 insertion(+), 1 deletion(-)",
        "git-diff-stat",
        {},
        false,
        true}},
      {"a stat width is an ordinary diff",
       {"diff", "--stat=80"},
       Stdout(kDiff151),
       {kDiffHead, "git-diff", {"parse-diff"}, true}},
      {"a long coloured diff has no plain structure and comes back whole",
       {"diff", "--color=always"},
       Stdout(kColouredDiff),
       {std::string(common::TrimEnd(kColouredDiff)), "git-diff", {"parse-diff"}, false}},
      {"added file keeps the null device lines",
       {"diff", "--cached"},
       Stdout("diff --git a/n.txt b/n.txt\nnew file mode 100644\nindex 0000000..1\n"
              "--- /dev/null\n+++ b/n.txt\n@@ -0,0 +1 @@\n+hi\n"),
       {"diff --git a/n.txt b/n.txt\nnew file mode 100644\nindex 0000000..1\n--- /dev/null\n"
        "+++ b/n.txt\n@@ -0,0 +1 @@\n+hi",
        "git-diff",
        {"parse-diff"}}},
      {"log subject is the first non-blank line after the first blank",
       {"log"},
       Stdout("warning: refname 'x' is ambiguous.\n"
              "commit 1234567890abcdef1234567890abcdef12345678 (HEAD -> main)\n"
              "Merge: 1111111 2222222\nAuthor: Ada <ada@example.com>\nDate:   Fri Mar 1\n"
              "    not a subject yet\n\n    The subject\n    more body\n\n    second paragraph\n"
              "commit abcdef0\nAuthor: Bob <bob@example.com>\nDate:   Thu Feb 29\n\n"
              "    Other subject\n"),
       {"commit 1234567890abcdef1234567890abcdef12345678 (HEAD -> main)\n"
        "Author: Ada <ada@example.com>\nDate:   Fri Mar 1\n    The subject\n"
        "commit abcdef0\nAuthor: Bob <bob@example.com>\nDate:   Thu Feb 29\n    Other subject",
        "git-log",
        {"parse-log"}}},
      {"log keeps what --stat and -p asked for",
       {"log", "--stat", "-p"},
       Stdout("commit abcdef0\nAuthor: Bob <bob@example.com>\nDate:   Thu Feb 29\n\n"
              "    Subject\n\n    body\n---\n a.txt | 2 +-\n 1 file changed, 1 insertion(+), "
              "1 deletion(-)\n\ndiff --git a/a.txt b/a.txt\nindex 1..2 100644\n--- a/a.txt\n"
              "+++ b/a.txt\n@@ -1,2 +1,2 @@\n ctx\n-old\n+new\n"),
       {"commit abcdef0\nAuthor: Bob <bob@example.com>\nDate:   Thu Feb 29\n    Subject\n"
        " a.txt | 2 +-\n 1 file changed, 1 insertion(+), 1 deletion(-)\n"
        "diff --git a/a.txt b/a.txt\nindex 1..2 100644\n--- a/a.txt\n+++ b/a.txt\n"
        "@@ -1,2 +1,2 @@\n ctx\n-old\n+new",
        "git-log",
        {"parse-log"}}},
      {"one-line log matches nothing and comes back whole",
       {"log", "--oneline"},
       Stdout("1a2b3c4 Fix parser\n5d6e7f8 Add tests\n"),
       {"1a2b3c4 Fix parser\n5d6e7f8 Add tests", "git-log", {"parse-log"}}},
  };
  GitOutputCompressor git(TestTokenCounter());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = git.Compress(Invocation("git", c.args), c.output, CompressionOptions::Default());
    ExpectResult(result, c.expected, drov::testing::CombinedText(c.output));
  }
}

TEST(GitOutputCompressorTest, RefusesOtherCommands) {
  struct Case {
    std::string executable;
    std::vector<std::string> args;
    bool handled;
  };
  const Case cases[] = {
      // git status is its filter's alone.
      {"git", {"status"}, false},
      {"git", {"diff", "--cached"}, true},
      {"git", {"log", "-20", "--stat"}, true},
      {"git", {"push"}, false},
      {"git", {"Status"}, false},
      {"git", {"-C", "repo", "status"}, false},
      {"git", {}, false},
      {"Git", {"status"}, false},
      {"git.exe", {"status"}, false},
      {"/usr/bin/git", {"status"}, false},
  };
  GitOutputCompressor git(TestTokenCounter());
  EXPECT_EQ(git.Id(), "git");
  for (const auto& c : cases) {
    EXPECT_EQ(git.CanHandle(Invocation(c.executable, c.args)), c.handled)
        << c.executable << " " << (c.args.empty() ? "" : c.args.front());
  }
}

TEST(GitOutputCompressorTest, CompressOfAnotherSubCommandIsACallerError) {
  GitOutputCompressor git(TestTokenCounter());
  try {
    git.Compress(Invocation("git", {"push"}), Stdout("x"), CompressionOptions::Default());
    FAIL() << "expected a throw";
  } catch (const common::InvalidOperationError& e) {
    EXPECT_STREQ(e.what(), "Unexpected git sub-command: push");
  }
}

}  // namespace
}  // namespace drov::infrastructure::reducers

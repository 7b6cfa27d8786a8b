// End to end: `drov git …` in real repositories prints the reduced output
// with the saving footer, and a failing git keeps its text and exit code.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "test_support.h"

namespace drov::testing {
namespace {

/// A throw-away repository with pinned identity, dates and locale, and the
/// environment in which both git and drov run against it.
class GitSandbox {
 public:
  // The order matters: git needs the repository directory as its working directory and env_ for
  // its settings, and `git config` without a scope writes into the repository that init has just
  // made.
  GitSandbox() {
    std::filesystem::create_directories(repo());
    // LC_ALL=C keeps git's messages in the English the tests search for. The sandbox HOME and
    // GIT_CONFIG_NOSYSTEM keep the user's and the system's git configuration from changing the
    // output.
    env_ = {{"HOME", (dir_.path() / "home").string()},
            {"DROV_STORAGE_PATH", (dir_.path() / "data").string()},
            {"LC_ALL", "C"},
            {"GIT_CONFIG_NOSYSTEM", "1"},
            {"GIT_CEILING_DIRECTORIES", dir_.path().string()},
            {"GIT_AUTHOR_NAME", "Ada Lovelace"},
            {"GIT_AUTHOR_EMAIL", "ada@example.com"},
            {"GIT_COMMITTER_NAME", "Ada Lovelace"},
            {"GIT_COMMITTER_EMAIL", "ada@example.com"},
            {"GIT_AUTHOR_DATE", "2024-03-01T10:00:00+0000"},
            {"GIT_COMMITTER_DATE", "2024-03-01T10:00:00+0000"}};
    std::filesystem::create_directories(dir_.path() / "home");
    // The branch is named here because the status test looks for "main", whatever git's default
    // is.
    Git({"init", "-q", "-b", "main"});
    Git({"config", "color.ui", "false"});
  }

  std::filesystem::path repo() const { return dir_.path() / "repo"; }
  const TempDir& dir() const { return dir_; }

  // Takes the arguments without the leading "git", unlike Drov below. A failed ASSERT leaves only
  // this function, so the calling test carries on after reporting it.
  void Git(std::vector<std::string> args) const {
    args.insert(args.begin(), "git");
    ProcessRun run = RunProcess({args, env_, repo(), ""});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }

  void Write(const std::string& relative, const std::string& content) const {
    dir_.Write("repo/" + relative, content);
  }

  ProcessRun Drov(std::vector<std::string> args,
                  std::optional<std::filesystem::path> cwd = std::nullopt) const {
    RunSpec spec;
    spec.env = env_;
    spec.cwd = cwd.value_or(repo());
    return RunDrov(std::move(args), spec);
  }

 private:
  TempDir dir_;
  std::map<std::string, std::optional<std::string>> env_;
};

std::string Numbered(int count, const std::string& prefix, const std::string& suffix = "") {
  std::string text;
  for (int i = 1; i <= count; ++i) text += prefix + std::to_string(i) + suffix + "\n";
  return text;
}

// The last line of the output is the saving footer of this reducer, with a
// lower count after than before.
void ExpectFooter(const std::string& out, const std::string& reducer_id) {
  // Groups 1 and 2 are the token counts before and after, group 4 the reducer: "[drov: 500→120
  // tok, -76%, reducer=git-log]" passes for "git-log" as 120 < 500. An id with digits or capitals
  // would not match.
  static const std::regex kFooter("\\[drov: (\\d+)\u2192(\\d+) tok, -(\\d+)%, reducer=([a-z-]+)\\]\n$");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, kFooter)) << out;
  EXPECT_LT(std::stoi(m[2]), std::stoi(m[1]));
  EXPECT_EQ(m[4].str(), reducer_id);
}

TEST(GitReductionTest, StatusShowsChangedFilesWithoutHints) {
  GitSandbox box;
  for (int i = 1; i <= 12; ++i) box.Write("src/module_" + std::to_string(i) + ".txt", "one\n");
  box.Git({"add", "."});
  box.Git({"commit", "-q", "-m", "Initial"});
  // Rewriting the committed files makes them modified, and the scratch files are untracked, so
  // plain git status would print its "(use "git" hints for both groups.
  for (int i = 1; i <= 12; ++i) box.Write("src/module_" + std::to_string(i) + ".txt", "two\n");
  for (int i = 1; i <= 12; ++i) box.Write("scratch_" + std::to_string(i) + ".tmp", "x\n");

  ProcessRun run = box.Drov({"git", "status"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("main"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("src/module_7.txt"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("(use \"git"), std::string::npos) << run.out;
  // Its filter alone shapes git status.
  ExpectFooter(run.out, "passthrough");
}

TEST(GitReductionTest, LongDiffKeepsChangedLinesAndDropsContext) {
  GitSandbox box;
  box.Write("big.txt", Numbered(400, "line "));
  box.Git({"add", "."});
  box.Git({"commit", "-q", "-m", "Big file"});
  std::string changed;
  for (int i = 1; i <= 400; ++i) {
    // Even lines change and odd ones stay, so each changed line stands alone between context lines
    // and its "-" row is directly followed by its "+" row.
    changed += "line " + std::to_string(i) + (i % 2 == 0 ? " changed\n" : "\n");
  }
  box.Write("big.txt", changed);

  ProcessRun run = box.Drov({"git", "diff"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("\n-line 100\n+line 100 changed\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("\n line 301\n"), std::string::npos) << "context line kept";
  ExpectFooter(run.out, "git-diff");
}

TEST(GitReductionTest, LogShowsSubjectsWithoutBodies) {
  GitSandbox box;
  for (int i = 1; i <= 25; ++i) {
    // New content for every commit, since git refuses to commit when nothing changed.
    box.Write("counter.txt", std::to_string(i) + "\n");
    box.Git({"add", "counter.txt"});
    // The second -m becomes a separate paragraph, the body that the reduced log must drop.
    box.Git({"commit", "-q", "-m", "Subject number " + std::to_string(i), "-m",
             "Body text that explains commit " + std::to_string(i) + " at length."});
  }

  ProcessRun run = box.Drov({"git", "log", "-20"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("Subject number 25\n"), std::string::npos) << run.out;
  // Of 25 commits, -20 selects 25 down to 6, so 6 is the last subject shown and 5 the first left
  // out.
  EXPECT_NE(run.out.find("Subject number 6\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Subject number 5\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Body text"), std::string::npos) << run.out;
  ExpectFooter(run.out, "git-log");
}

TEST(GitReductionTest, FailingGitKeepsItsErrorAndExitCode) {
  GitSandbox box;
  box.Write("a.txt", "a\n");
  box.Git({"add", "."});
  box.Git({"commit", "-q", "-m", "One"});
  struct Case {
    std::vector<std::string> args;
    bool in_repo;
    std::string message;
  };
  const Case cases[] = {
      {{"git", "diff", "no-such-rev"}, true, "fatal: ambiguous argument 'no-such-rev'"},
      {{"git", "status"}, false, "fatal: not a git repository"},
  };
  for (const auto& c : cases) {
    // Outside the repository means its parent directory, which holds the repository without being
    // one.
    ProcessRun run = box.Drov(c.args, c.in_repo ? box.repo() : box.dir().path());
    // 128 is git's own exit code for a fatal error, and drov must hand it on.
    EXPECT_EQ(run.exit_code, 128) << run.out << run.err;
    // Git writes this message to standard error; drov is expected to give it on standard output.
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out << run.err;
  }
}

}  // namespace
}  // namespace drov::testing

// Built-in filters on output captured from the real tools. The failing runs
// must keep their failure text whether or not the caller knows the exit code.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "filter_test_support.h"
#include "infrastructure/filters/filter_engine.h"

namespace drov::infrastructure::filters {
namespace {

using testing::BuiltIn;
using testing::FilterFixture;

// Runs one built-in filter over one captured output and returns only the resulting text. An empty
// exit_code means the caller does not know how the tool ended, so the filter has the text alone to
// go by; 0 and 1 state success and failure.
std::string Filter(const std::string& id, const std::string& fixture,
                   std::optional<int> exit_code) {
  return FilterEngine().Apply(BuiltIn(id), FilterFixture(fixture), exit_code).text;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A workspace where one test binary passes and another fails prints
// "test result: ok" as well as "test result: FAILED".
TEST(BuiltInFixturesTest, FailingCargoTestKeepsItsFailure) {
  // Run once with cargo's failing exit code 101 and once with none. The second run is the harder
  // one: the passing binary's "test result: ok" must not be enough for the short success text when
  // another binary failed.
  for (const std::optional<int> exit_code : {std::optional<int>(101), std::optional<int>()}) {
    const std::string out = Filter("cargo", "cargo_test_failed.txt", exit_code);
    EXPECT_FALSE(Contains(out, "all passed"));
    EXPECT_TRUE(Contains(out, "test tests::doubles ... FAILED"));
    EXPECT_TRUE(Contains(out, "test result: FAILED. 1 passed; 1 failed"));
    EXPECT_TRUE(Contains(out, "panicked at beta/src/lib.rs:7:20"));
    // Compile progress is still removed from a failed run, so keeping the failure does not mean
    // handing back the raw output.
    EXPECT_FALSE(Contains(out, "Compiling"));
  }
  EXPECT_EQ(Filter("cargo", "cargo_test_ok.txt", 0), "cargo test: ok (all passed)");
}

TEST(BuiltInFixturesTest, FailingJestRunKeepsItsFailure) {
  for (const std::optional<int> exit_code : {std::optional<int>(1), std::optional<int>()}) {
    const std::string out = Filter("jest", "jest_failed.txt", exit_code);
    // The whole text is compared, since the order matters as well: each failed test stays under
    // its FAIL line with expected and received values and one stack line, and the totals come
    // last.
    EXPECT_EQ(out,
              "PASS src/sum.test.js\n"
              "FAIL src/mul.test.js\n"
              "  ● multiplies 2 * 3\n"
              "    expect(received).toBe(expected) // Object.is equality\n"
              "    Expected: 6\n"
              "    Received: 5\n"
              "      at Object.toBe (src/mul.test.js:2:52)\n"
              "  ● multiplies by one\n"
              "    expect(received).toBe(expected) // Object.is equality\n"
              "    Expected: 1\n"
              "    Received: 2\n"
              "      at Object.toBe (src/mul.test.js:3:53)\n"
              "Test Suites: 1 failed, 1 passed, 2 total\n"
              "Tests:       2 failed, 2 passed, 4 total\n"
              "Snapshots:   0 total\n"
              "Time:        0.5 s");
  }
  EXPECT_EQ(Filter("jest", "jest_passed.txt", 0), "jest: ok (all passed)");
}

TEST(BuiltInFixturesTest, PytestSummaryOnlyForPassingRuns) {
  EXPECT_EQ(Filter("pytest", "pytest_passed.txt", 0), "pytest: ok (all passed)");
  // A failed run has to keep the line naming the failed test and its assertion, but still loses
  // the session header.
  const std::string failed = Filter("pytest", "pytest_failed.txt", 1);
  EXPECT_TRUE(Contains(failed, "FAILED test_calc.py::test_add_wrong - assert 5 == 6"));
  EXPECT_FALSE(Contains(failed, "platform linux"));
  // The passing output read as a failed run (exit code 1) keeps its text.
  EXPECT_TRUE(Contains(Filter("pytest", "pytest_passed.txt", 1), "2 passed in 0.01s"));
}

TEST(BuiltInFixturesTest, BuildToolNoiseIsRemoved) {
  // The compiler warning passes through make's filter together with its source excerpt and caret
  // line, whose leading spaces must survive for the caret to point at the right column.
  EXPECT_EQ(Filter("make", "make_recursive.txt", 0),
            "make -C sub\nbuilding sub\ngcc -Wall -o app app.c\napp.c: In function 'main':\n"
            "app.c:2:22: warning: unused variable 'unused' [-Wunused-variable]\n"
            "    2 | int main(void) { int unused; return VALUE; }\n"
            "      |                      ^~~~~~");
  const std::string gcc = Filter("gcc", "gcc_error.txt", 1);
  EXPECT_FALSE(Contains(gcc, "In file included from"));
  // An include trace goes on over indented "from" lines; removing only its first line would leave
  // these behind without context.
  EXPECT_FALSE(Contains(gcc, "                 from broken.c:1:"));
  EXPECT_TRUE(gcc.starts_with("inc.h: In function 'f':\n"));
  EXPECT_TRUE(Contains(gcc, "broken.c:2:28: error: 'undefined_name' undeclared"));
  EXPECT_EQ(Filter("npm-install", "npm_install.txt", 0), "added 267 packages in 18s");
  // Only the beginning is checked here. CmakeTest and NinjaTest compare the full text for these
  // same two fixtures, so this shows that the filters lead to those transforms.
  EXPECT_TRUE(Filter("cmake", "cmake_configure_error.txt", 1).starts_with("1 errors:\n"));
  EXPECT_TRUE(Filter("ninja", "ninja_failed.txt", 1).starts_with("ninja: FAILED (1 errors"));
  EXPECT_TRUE(Filter("mypy", "mypy_errors.txt", 1).starts_with("util.py:3: error: "));
}

TEST(BuiltInFixturesTest, GitFiltersOnRealOutput) {
  // Conflicted files are listed with the kind of conflict in brackets, apart from untracked ones,
  // and the hints on how to finish or abort the merge stay.
  EXPECT_EQ(Filter("git-status", "git_status_conflict.txt", 0),
            "main\nYou have unmerged paths.\n(fix conflicts and run \"git commit\")\n"
            "(use \"git merge --abort\" to abort the merge)\n"
            "conflicts: added.txt (both added), both.txt (both modified), "
            "theirs_del.txt (deleted by them)\nuntracked: untracked.txt");
  const std::string log = Filter("git-log", "git_log_patch.txt", 0);
  // Each commit shrinks to a seven-character hash and its subject, but the patch below it stays.
  // Checking the start and the end covers the newest and the oldest commit.
  EXPECT_TRUE(log.starts_with("7ce074e Change b\ndiff --git a/b.txt b/b.txt\n")) << log;
  EXPECT_TRUE(
      log.ends_with("0dfe187 Add four to a\ndiff --git a/a.txt b/a.txt\n--- a/a.txt\n"
                    "+++ b/a.txt\n@@ -1,3 +1,4 @@\n one\n two\n three\n+four"))
      << log;
  // The listings of --stat, --name-only and the like keep every file.
  EXPECT_EQ(Filter("git-diff", "git_diff_name_only.txt", 0),
            FilterFixture("git_diff_name_only.txt"));
}

}  // namespace
}  // namespace drov::infrastructure::filters

#include "infrastructure/filters/test_runner_transforms.h"

#include <gtest/gtest.h>

#include <string>

#include "filter_test_support.h"

namespace drov::infrastructure::filters::transforms {
namespace {

using testing::FilterFixture;

// Real mypy 1.0 output.
TEST(PythonTypecheckTest, SummarisesRealMypyOutput) {
  EXPECT_EQ(PythonTypecheck(FilterFixture("mypy_errors.txt")),
            "4 issues in 2 files (4 errors, 0 warnings)\n"
            "  [arg-type]: 2\n"
            "  [return-value]: 1\n"
            "  [name-defined]: 1\n"
            "Top errors:\n"
            "  util.py:3 [return-value] Incompatible return value type (got \"List[int]\", "
            "expected \"int\")\n"
            "  app.py:4 [arg-type] Argument 1 to \"need_int\" has incompatible type \"str\"; "
            "expected \"int\"\n"
            "  app.py:5 [name-defined] Name \"undefined_name\" is not defined\n"
            "  app.py:6 [arg-type] Argument 1 to \"need_int\" has incompatible type \"str\"; "
            "expected \"int\"");
  EXPECT_EQ(PythonTypecheck(FilterFixture("mypy_clean.txt")), "clean");
  EXPECT_EQ(PythonTypecheck(" \n"), "ok");
}

TEST(PythonTypecheckTest, CountsSeveritiesCodesAndFiles) {
  const std::string text =
      "src/a/app.py:1: error: Bad type  [arg-type]\n"
      "C:\\repo\\lib.py:2: ERROR: Unknown name  [name-defined]\n"
      "src/a/app.py:3: error: Bad type again  [arg-type]\n"
      "lib/x.py:4: warning: Unused ignore\n";
  const std::string summary =
      "4 issues in 3 files (3 errors, 1 warnings)\n"
      "  [arg-type]: 2\n"
      "  [name-defined]: 1\n"
      "  [?]: 1\n"
      "Top errors:\n"
      "  app.py:1 [arg-type] Bad type\n"
      "  lib.py:2 [name-defined] Unknown name\n"
      "  app.py:3 [arg-type] Bad type again\n"
      "  x.py:4 [?] Unused ignore";
  EXPECT_EQ(PythonTypecheck(text), summary);
  EXPECT_EQ(PythonTypecheck(text + "Success: No Issues Found in 3 files\n"), "clean");
}

TEST(PythonTypecheckTest, OutputWithoutDiagnosticsIsCompacted) {
  std::string text;
  for (int i = 1; i <= 9; ++i) text += "info " + std::to_string(i) + "\n";
  EXPECT_EQ(PythonTypecheck(text),
            "info 1\ninfo 2\ninfo 3\ninfo 4\ninfo 5\ninfo 6\ninfo 7\ninfo 8\n... (1 more lines)");
}

TEST(PlaywrightTest, SummarisesCountsFailuresAndArtifacts) {
  EXPECT_EQ(Playwright(FilterFixture("playwright_failed.txt")),
            "13 tests: 10 passed, 2 failed, 1 skipped\n"
            "failed:\n"
            "  [chromium] › tests/login.spec.ts:8:5 › login rejects bad password ─────────\n"
            "  [chromium] › tests/cart.spec.ts:14:5 › cart total updates ─────────────\n"
            "artifacts:\n"
            "  test-results/login-rejects-bad-password-chromium/test-failed-1.png");
  EXPECT_EQ(Playwright("3 passed\nTotal duration 4.1s\n  trace.ZIP"),
            "3 tests: 3 passed, 0 failed, 0 skipped\nartifacts:\n  trace.ZIP\nTotal duration 4.1s");
}

TEST(PlaywrightTest, KeywordsWithoutNumbersCountNothing) {
  EXPECT_EQ(Playwright("failed\nsome test passed\n"), "failed\nsome test passed");
  EXPECT_EQ(Playwright(""), "ok");
}

TEST(ExtractBeforeKeywordTest, TakesTheWordJustBefore) {
  EXPECT_EQ(ExtractBeforeKeyword("  10 passed (3s)", "passed"), 10);
  EXPECT_EQ(ExtractBeforeKeyword("tests: 2  failed", "failed"), 2);
  EXPECT_EQ(ExtractBeforeKeyword("x2 failed", "failed"), std::nullopt);
  EXPECT_EQ(ExtractBeforeKeyword("passed", "passed"), std::nullopt);
  EXPECT_EQ(ExtractBeforeKeyword("1 skipped", "passed"), std::nullopt);
}

TEST(GoTestTest, VerboseOutputBecomesCountsPackagesAndFailures) {
  EXPECT_EQ(GoTest(FilterFixture("go_test_verbose_failed.txt")),
            "go test: 3 passed, 1 failed\n"
            "  FAIL\texample.com/calc\t0.002s\n"
            "  ok  \texample.com/calc/util\t0.001s\n"
            "  FAIL: TestMul (0.00s)");
  EXPECT_EQ(GoTest("--- PASS: TestA (0.00s)\nok  \tx\t0.1s\n"),
            "go test: 1 passed\n  ok  \tx\t0.1s");
}

TEST(GoTestTest, PackageOnlyOutputIsLeftAlone) {
  const std::string text = FilterFixture("go_test_packages.txt");
  EXPECT_EQ(GoTest(text), text);
}

TEST(RspecTest, KeepsTheLastSummaryLine) {
  EXPECT_EQ(Rspec(FilterFixture("ruby_test_run_failed.txt")), "rspec: 3 examples, 1 failure");
  EXPECT_EQ(Rspec("no summary here\n"), "no summary here\n");
}

// Real mocha 10 output (spec reporter, one failing test).
TEST(MochaTest, SummarisesRealMochaOutput) {
  EXPECT_EQ(Mocha(FilterFixture("mocha_failed.txt")),
            "mocha: 2 passed, 1 failed (8ms)\n  FAIL: Calculator");
  EXPECT_EQ(Mocha("  5 passing (2s)\n"), "mocha: 5 passed (2s)");
  EXPECT_EQ(Mocha("nothing\n"), "nothing\n");
}

}  // namespace
}  // namespace drov::infrastructure::filters::transforms

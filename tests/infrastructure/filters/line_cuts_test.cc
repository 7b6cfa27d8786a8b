#include "infrastructure/filters/line_cuts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "infrastructure/filters/signal_lines.h"

namespace drov::infrastructure::filters {
namespace {

/// "<prefix>1\n...\n<prefix>n", no final line feed.
std::string Numbered(const std::string& prefix, int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += (i > 1 ? "\n" : "") + prefix + std::to_string(i);
  return text;
}

TEST(SignalLinesTest, TellsWhatMustStayAndWhatGoesFirst) {
  using R = LineRole;
  struct Case {
    std::vector<std::string_view> lines;
    std::vector<R> roles;
  };
  const Case cases[] = {
      // A diagnostic and its excerpt; the excerpt ends at the first other line.
      // gcc's "In function" places the diagnostics after it.
      {{"a.c:3:5: error: x undeclared", "    3 |   x = 1;", "      |   ^",
        "a.c: In function 'g':", "      |   ^"},
       {R::kSignal, R::kSignal, R::kSignal, R::kSignal, R::kOrdinary}},
      {{"a.ts:1:7 - error TS2322: no", "b.ts(2,3): warning TS6133: unused",
        "collect2: error: ld returned 1 exit status", "m.c:(.text+0x9): undefined reference to `f'",
        "src/app.py:42: note: see here", "error[E0425]: cannot find value `y`",
        "   --> src/main.rs:2:5"},
       {R::kSignal, R::kSignal, R::kSignal, R::kSignal, R::kSignal, R::kSignal, R::kSignal}},
      {{"make[1]: *** [Makefile:4: lib.o] Error 1", "make[1]: Leaving directory '/x'",
        "12:30:05 compiled 3 files", "errors: none"},
       {R::kSignal, R::kOrdinary, R::kOrdinary, R::kOrdinary}},
      // pytest: the report sections whole, PASSED lines first to go.
      {{"t.py::test_a PASSED   [ 50%]", "t.py::test_b FAILED   [100%]",
        "===== FAILURES =====", "____ test_b ____", "    def test_b():",
        "===== short test summary info =====", "FAILED t.py::test_b - assert 1 == 2",
        "===== 1 failed, 1 passed in 0.01s =====", "===== test session starts ====="},
       {R::kExpendable, R::kSignal, R::kSignal, R::kSignal, R::kSignal, R::kSignal, R::kSignal,
        R::kSignal, R::kOrdinary}},
      // Jest: the message under a failure header, up to the next unindented line.
      {{"PASS src/a.test.js", "FAIL src/b.test.js", "  \u25cf adds", "", "    boom",
        "      at f (src/b.test.js:1:2)", "Tests:       1 failed, 1 passed, 2 total",
        "  \u2713 works (2 ms)", "  \u25cf Console", "\u25cf app.service - App",
        "Jest: \"global\" coverage threshold for lines (90%) not met: 50%"},
       {R::kExpendable, R::kSignal, R::kSignal, R::kSignal, R::kSignal, R::kSignal, R::kSignal,
        R::kExpendable, R::kOrdinary, R::kOrdinary, R::kSignal}},
      // ctest and the time-out line.
      {{"1/2 Test #1: a ....   Passed    0.01 sec", "2/2 Test #2: b ....***Failed    0.02 sec",
        "50% tests passed, 1 tests failed out of 2", "The following tests FAILED:",
        "\t  2 - b (Failed)", "Errors while running CTest", "Total Test time (real) =   0.03 sec",
        "[drov: command timed out after 30s; killed process; exit=124; elapsed=30s]"},
       {R::kExpendable, R::kSignal, R::kSignal, R::kSignal, R::kSignal, R::kSignal, R::kOrdinary,
        R::kSignal}},
      // mocha: everything after the count of failures, bar node's own frames.
      {{"    \u2714 adds", "  1 failing", "  1) cart", "90 !== 80", "      -90",
        "      at Context.<anonymous> (test/cart.test.js:45:49)",
        "      at process.processImmediate (node:internal/timers:483:21)"},
       {R::kExpendable, R::kSignal, R::kSignal, R::kSignal, R::kSignal, R::kSignal,
        R::kExpendable}},
      // go test: a failure and its output; a panic's frames in the user's
      // module stay, the runtime's go first.
      {{"=== RUN   TestA", "--- FAIL: TestA (0.00s)", "    a_test.go:9: got 1, want 2",
        "panic: boom [recovered]", "testing.tRunner.func1.2({0x50aec0, 0x5547d0})",
        "\t/usr/lib/go-1.19/src/testing/testing.go:1396 +0x24e",
        "example.com/shop.TestB(0xc0000b4820?)", "\t/src/shop/b_test.go:4 +0x2e",
        "FAIL\texample.com/shop\t0.05s", "ok  \texample.com/other\t0.01s"},
       {R::kExpendable, R::kSignal, R::kSignal, R::kSignal, R::kExpendable, R::kExpendable,
        R::kSignal, R::kSignal, R::kSignal, R::kSignal}},
      // cargo test: the failures section to the result line, frames of the
      // standard library first to go.
      {{"test tests::a ... ok", "test tests::b ... FAILED",
        "failures:", "thread 'tests::b' panicked at src/lib.rs:11:5:", "attempt to divide by zero",
        "   1: core::panicking::panic_fmt",
        "             at /rustc/abc/library/core/src/x.rs:80:14", "   3: ledger::average",
        "             at ./src/lib.rs:11:5",
        "note: Some details are omitted, run with `RUST_BACKTRACE=full` for a verbose backtrace.",
        "test result: FAILED. 1 passed; 1 failed"},
       {R::kExpendable, R::kSignal, R::kSignal, R::kSignal, R::kSignal, R::kExpendable,
        R::kExpendable, R::kSignal, R::kSignal, R::kExpendable, R::kSignal}},
      // gtest: a failure with its values, shellcheck's findings, a note in a
      // system header, a location of the user's code.
      {{"[ RUN      ] G.A", "g.cc:4: Failure", "  4", "[  FAILED  ] G.A (0 ms)",
        "In a.sh line 3:", "cd $d", "^--^ SC2086 (info): Double quote", "",
        "/usr/include/c++/12/x.h:1:5: note: candidate: 'f'", " 1185 |  f();",
        "r.cc:24:16:   required from here"},
       {R::kExpendable, R::kSignal, R::kSignal, R::kSignal, R::kSignal, R::kSignal, R::kSignal,
        R::kOrdinary, R::kExpendable, R::kExpendable, R::kSignal}},
      // clang names the system headers through its own directory and
      // indents its excerpts with no gutter: an error stays with its excerpt,
      // the chain and the candidates go first with theirs, the pointer into
      // the user's file stays with its line.
      {{"/usr/bin/../lib/gcc/x86_64-linux-gnu/12/../../../../include/c++/12/bits/"
        "predefined_ops.h:45:23: error: invalid operands to binary expression",
        "      { return *__it1 < *__it2; }", "               ~~~~~~ ^ ~~~~~~",
        "/usr/bin/../lib/gcc/x86_64-linux-gnu/12/../../../../include/c++/12/bits/"
        "stl_algo.h:1937:9: note: in instantiation of function template specialization",
        "          std::__introsort_loop(__first, __last,", "               ^",
        "ledger.cc:26:8: note: in instantiation of function template specialization "
        "'std::sort<Entry *>' requested here",
        "  std::sort(entries.begin(), entries.end());", "       ^",
        "/usr/bin/../lib/gcc/x86_64-linux-gnu/12/../../../../include/c++/12/bits/"
        "stl_iterator.h:1185:5: note: candidate template ignored",
        "1 error generated."},
       {R::kSignal, R::kSignal, R::kSignal, R::kExpendable, R::kExpendable, R::kExpendable,
        R::kSignal, R::kSignal, R::kSignal, R::kExpendable, R::kSignal}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyLines(c.lines), c.roles) << ::testing::PrintToString(c.lines);
  }
}

TEST(LineCutsTest, MaxLinesKeepsSignalAndCutsPassingLinesFirst) {
  struct Case {
    std::string name;
    std::string text;
    int n;
    std::string expected;
  };
  const Case cases[] = {
      {"plain text is cut around one marker", Numbered("l", 10), 4,
       "l1\nl2\n... (6 lines omitted) ...\nl9\nl10"},
      {"a diagnostic in the cut part stays after the marker",
       Numbered("l", 4) + "\nx.c:1:1: error: boom\n" + Numbered("m", 4), 5,
       "l1\nl2\n... (2 lines omitted) ...\nx.c:1:1: error: boom\n... (2 lines omitted) ...\nm3\nm4"},
      {"signal beyond the count is all kept", Numbered("a.c:1:1: warning: w", 4) + "\nplain", 2,
       Numbered("a.c:1:1: warning: w", 4) + "\nplain"},
      {"passing tests go before ordinary lines",
       "head\nt::a PASSED\nt::b PASSED\nt::c PASSED\nt::d FAILED\ntail", 3,
       "head\n... (3 lines omitted) ...\nt::d FAILED\ntail"},
      {"passing tests do not fill the room that is left in a cut text",
       "head\nt::a PASSED\nt::b PASSED\nt::c PASSED\nt::d FAILED\ntail", 5,
       "head\n... (3 lines omitted) ...\nt::d FAILED\ntail"},
      {"nor do frames outside the user's code",
       "Error: boom\n    at run (src/app.js:3:9)\n    at Module._compile (node:internal/x:1:1)\n"
       "    at node:internal/main:2:2\nnext\nlast",
       4, "Error: boom\n    at run (src/app.js:3:9)\n... (2 lines omitted) ...\nnext\nlast"},
      {"a diffstat's file lines are data and stay",
       "commit 1\n\n    msg\n\n a.cc | 2 +-\n b.cc | 10 +++++-----\n c.png | Bin 0 -> 9 bytes\n"
       " 3 files changed, 6 insertions(+), 6 deletions(-)",
       2,
       "... (4 lines omitted) ...\n a.cc | 2 +-\n b.cc | 10 +++++-----\n c.png | Bin 0 -> 9 bytes\n"
       " 3 files changed, 6 insertions(+), 6 deletions(-)"},
      {"findings within their room all stay", Numbered("x.c:1:1: error: e", 250), 2,
       Numbered("x.c:1:1: error: e", 250)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutToMaxLines(c.text, c.n), c.expected) << c.name;
  }
}

TEST(LineCutsTest, TruncateKeepsLaterSignalAfterItsMarker) {
  EXPECT_EQ(TruncateAtLines("a\nb\nc", 2), "a\nb\n... truncated at 2 lines");
  EXPECT_EQ(TruncateAtLines("a\nb\nc\nmake: *** [all] Error 2\nd", 2),
            "a\nb\n... truncated at 2 lines (1 diagnostic lines of the rest follow)\n"
            "make: *** [all] Error 2");
}

// A long diff keeps every file with its header and the lines that say how
// it changed; hunks share the room and the marker names the cut files.
TEST(LineCutsTest, DiffKeepsEveryFileAndNamesTheCutOnes) {
  std::string big_hunk = "@@ -1,20 +1,20 @@";
  for (int i = 1; i <= 20; ++i) big_hunk += "\n-old " + std::to_string(i);
  const std::string text =
      "commit 0123456789abcdef\nAuthor: A <a@b.c>\n\n    Subject\n\n    Body line\n"
      "diff --git a/big.c b/big.c\n--- a/big.c\n+++ b/big.c\n" +
      big_hunk +
      "\ndiff --git a/old.c b/new.c\nsimilarity index 100%\nrename from old.c\nrename to new.c\n"
      "diff --git a/gone.c b/gone.c\ndeleted file mode 100644\n--- a/gone.c\n+++ /dev/null\n"
      "@@ -1 +0,0 @@\n-x\n"
      "diff --git a/small.c b/small.c\n--- a/small.c\n+++ b/small.c\n@@ -1 +1 @@\n-a\n+b";
  const std::string out = CutToMaxLines(text, 30);
  EXPECT_EQ(
      out,
      "commit 0123456789abcdef\nAuthor: A <a@b.c>\n\n    Subject\n\n    Body line\n"
      "diff --git a/big.c b/big.c\n--- a/big.c\n+++ b/big.c\n@@ -1,20 +1,20 @@\n"
      "-old 1\n-old 2\n-old 3\n-old 4\n"
      "... (16 lines omitted; hunks cut from big.c) ...\n"
      "diff --git a/old.c b/new.c\nsimilarity index 100%\nrename from old.c\nrename to new.c\n"
      "diff --git a/gone.c b/gone.c\ndeleted file mode 100644\n--- a/gone.c\n+++ /dev/null\n"
      "@@ -1 +0,0 @@\n-x\n"
      "diff --git a/small.c b/small.c\n--- a/small.c\n+++ b/small.c\n@@ -1 +1 @@\n-a\n+b");
}

}  // namespace
}  // namespace drov::infrastructure::filters

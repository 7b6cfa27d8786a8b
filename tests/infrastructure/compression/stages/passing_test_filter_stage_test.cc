/*
 * Checks the filter that takes passing tests and runtime stack frames out of test reports, with
 * TAP, googletest, unittest, mocha and node output as samples. Each sample is a single marked text
 * that holds both the input and the expected result, so the two can't drift apart. The test splits
 * it into lines, removes the markers, gives the stage all the lines and expects back just those
 * marked as kept. Samples that lack a report's identifying line are there to show that look-alike
 * text passes through untouched.
 */
#include "infrastructure/compression/stages/passing_test_filter_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace drov::infrastructure::compression::stages {
namespace {

/// A case's text with each line led by "|" when the stage keeps it and by
/// "-" when it drops it, then a space unless the line is empty.
struct Case {
  const char* name;
  // The marker and the space after it are not part of the sample; indentation starts after them
  // and matters, since TAP nests subtests by it. A closing "|" alone stands for the empty piece
  // after the final line feed, so such a sample ends in a line break. A new sample must mark its
  // blank lines with "|" as well, or the assertion in the test stops it.
  std::string_view marked;
};

// Shaped after real runs of node --test (TAP reporter), a googletest binary,
// python3 -m unittest -v and node itself.
const Case kCases[] = {
    {"TAP: passing suites and tests go, the plan and the counts stay",
     R"tap(| TAP version 13
- # Subtest: report
-     # Subtest: lists counts
-     ok 1 - lists counts
-       ---
-       duration_ms: 0.910368
-       ...
-     # Subtest: says last one
-     ok 2 - says last one
-       ---
-       duration_ms: 0.223795
-       ...
-     1..2
- ok 1 - report
-   ---
-   duration_ms: 10.112059
-   type: 'suite'
-   ...
- # Subtest: counts \# of items
- ok 2 - counts \# of items
-   ---
-   duration_ms: 1.297753
-   ...
| 1..2
| # tests 3
| # pass 3
| # fail 0
|)tap"},

    {"TAP: a failing suite keeps its failure and loses its passing tests",
     R"tap(| TAP version 13
| # cart total 42
| # Subtest: money
|     # Subtest: rounds
|     not ok 1 - rounds
|       ---
|       duration_ms: 2.300199
|       location: '/tmp/nt/a.test.js:10:8'
|       error: |-
|         Expected values to be strictly equal:
|         
|         1 !== 2
|         
|       expected: 2
|       actual: 1
|       stack: |-
|         TestContext.<anonymous> (/tmp/nt/a.test.js:10:36)
-         Test.runInAsyncScope (node:async_hooks:206:9)
-         Test.run (node:internal/test_runner/test:796:25)
-         node:internal/test_runner/test:1133:71
-         new Promise (<anonymous>)
-         new SafePromise (node:internal/per_context/primordials:450:29)
-         Array.map (<anonymous>)
|       ...
-     # Subtest: formats
-     ok 2 - formats
-       ---
-       duration_ms: 0.188861
-       ...
-     # Subtest: inner
-         # Subtest: deep
-         ok 1 - deep
-           ---
-           duration_ms: 0.382953
-           ...
-         1..1
-     ok 3 - inner
-       ---
-       duration_ms: 0.7218
-       type: 'suite'
-       ...
|     1..3
| not ok 1 - money
|   ---
|   duration_ms: 3.916459
|   type: 'suite'
|   location: '/tmp/nt/a.test.js:9:6'
|   error: '1 subtest failed'
|   ...
| 1..1
| # fail 1)tap"},

    {"TAP: a passing suite that printed stays whole",
     R"tap(| TAP version 13
| # Subtest: cart
|     # Subtest: logs
|     cart total 42
|     ok 1 - logs
|       ---
|       duration_ms: 1.496012
|       ...
|     # Subtest: adds
|     ok 2 - adds
|       ---
|       duration_ms: 1.05607
|       ...
|     1..2
| ok 1 - cart
|   ---
|   duration_ms: 5.099131
|   type: 'suite'
|   ...
| 1..1
|)tap"},

    {"TAP: skipped and todo tests stay",
     R"tap(| TAP version 13
| # Subtest: skips
| ok 1 - skips # SKIP no db
|   ---
|   duration_ms: 0.252733
|   ...
| # Subtest: todo
| ok 2 - todo # TODO
|   ---
|   duration_ms: 0.170786
|   ...
- # Subtest: adds
- ok 3 - adds
-   ---
-   duration_ms: 1.05607
-   ...
| 1..3
|)tap"},

    {"TAP without a version line: a plan and points",
     "| 1..4\r\n- ok 1 - parses\r\n| not ok 2 - rounds\r\n|   ---\r\n|   message: 'expected 2'\r\n"
     "|   ...\r\n- ok 3 - formats\r\n| ok 4 - fetches # skip no network\r\n|"},

    {"TAP: a subtest closed by a point of another name stays",
     R"tap(| TAP version 13
| # Subtest: a
| ok 1 - b
| 1..1
|)tap"},

    {"no TAP report: test points without a plan or version",
     R"tap(| retrying 1..3 times
| ok 1 - x
| ok 2 - y
| done
|)tap"},

    {"googletest: passing tests and suite lines go, failures stay",
     R"gt(| Running main() from ./googletest/src/gtest_main.cc
| [==========] Running 5 tests from 2 test suites.
- [----------] Global test environment set-up.
- [----------] 4 tests from Geo
- [ RUN      ] Geo.Area
- [       OK ] Geo.Area (0 ms)
| [ RUN      ] Geo.Prints
| area is 4
| [       OK ] Geo.Prints (0 ms)
| [ RUN      ] Geo.Skips
| t.cc:5: Skipped
| no gpu
| [  SKIPPED ] Geo.Skips (0 ms)
| [ RUN      ] Geo.Delta
| t.cc:6: Failure
| Expected equality of these values:
|   -4
|   4
| [  FAILED  ] Geo.Delta (0 ms)
- [----------] 4 tests from Geo (0 ms total)
|
- [----------] Global test environment tear-down
| [==========] 5 tests from 2 test suites ran. (0 ms total)
| [  PASSED  ] 3 tests.
| [  SKIPPED ] 1 test, listed below:
| [  SKIPPED ] Geo.Skips
| [  FAILED  ] 1 test, listed below:
| [  FAILED  ] Geo.Delta
|
|  1 FAILED TEST
|)gt"},

    {"no googletest report without its Running line",
     R"gt(| [ RUN      ] Geo.Area
| [       OK ] Geo.Area (0 ms)
| [----------] 1 test from Geo
|)gt"},

    {"unittest: passing tests go, failures, skips and split lines stay",
     R"py(- test_a (test_m.T.test_a) ... ok
| test_b (test_m.T.test_b) ... FAIL
| test_c (test_m.T.test_c) ... ERROR
| test_d (test_m.T.test_d) ... skipped 'slow'
| test_e (test_m.T.test_e)
| Checks e. ... ok
| test_f (test_m.T.test_f) ... hello from f
| ok
| test_g (test_m.T.test_g) ... expected failure
- test_i (test_m.T.test_i) ... ok
|
| ======================================================================
| ERROR: test_c (test_m.T.test_c)
| ----------------------------------------------------------------------
| Traceback (most recent call last):
|   File "/tmp/py/test_m.py", line 5, in test_c
|     def test_c(self): {}[1]
|                       ~~^^^
| KeyError: 1
|
| ======================================================================
| FAIL: test_b (test_m.T.test_b)
| ----------------------------------------------------------------------
| Traceback (most recent call last):
|   File "/tmp/py/test_m.py", line 4, in test_b
|     def test_b(self): self.assertEqual(1, 2)
| AssertionError: 1 != 2
|
| ----------------------------------------------------------------------
| Ran 8 tests in 0.002s
|
| FAILED (failures=1, errors=1, skipped=1, expected failures=1)
|)py"},

    {"no unittest report without its Ran line",
     R"py(| test_a (m.T.test_a) ... ok
| OK
|)py"},

    {"node: runtime frames after the user's go",
     R"js(| Error: boom
|     at /tmp/u.js:1:37
-     at Array.map (<anonymous>)
|     at f (/tmp/u.js:1:19)
-     at Module._compile (node:internal/modules/cjs/loader:1521:14)
-     at Function.executeUserEntryPoint [as runMain] (node:internal/modules/run_main:164:12)
-     at node:internal/main/run_main_module:28:49
|
| Node.js v20.20.2
|)js"},

    {"node: a stack of runtime frames alone keeps its first",
     R"js(| node:internal/modules/cjs/loader:1210
|   throw err;
|   ^
|
| Error: Cannot find module '/tmp/nonexist.js'
|     at Module._resolveFilename (node:internal/modules/cjs/loader:1207:15)
-     at Module._load (node:internal/modules/cjs/loader:1038:27)
|     at node:internal/main/run_main_module:28:49 {
|   code: 'MODULE_NOT_FOUND',
|   requireStack: []
| }
|)js"},

    {"mocha: passing tests go; suites, numbered failures and counts stay",
     R"mocha(| 
|   res
|     .jsonp(object)
-       ✔ should respond with jsonp (12ms)
|       1) should escape utf whitespace
|     .json(object)
-       ✔ should not support jsonp callbacks
| 
|   1 passing (40ms)
|   1 failing
| 
|   1) res
|        .jsonp(object)
|          should escape utf whitespace:
|      Error: expected 'a' to equal 'b'
|       at Context.<anonymous> (test/res.jsonp.js:110:9)
|)mocha"},

    {"node: runtime frames before the user's go too",
     R"js(| Error: ENOENT
-     at Object.openSync (node:fs:573:18)
|     at Timeout._onTimeout (/tmp/v.js:1:39)
-     at listOnTimeout (node:internal/timers:581:17)
|)js"},
};

TEST(PassingTestFilterStageTest, DropsPassingTestsAndRuntimeFramesOfKnownReports) {
  // One stage serves all samples in turn, so a report recognised in one sample must not affect how
  // the next is read.
  PassingTestFilterStage stage;
  EXPECT_EQ(stage.Id(), "filter-passing-tests");
  for (const Case& c : kCases) {
    // Both lists hold views into the sample's string literal, which lives as long as the program,
    // so no line is copied until the lists are joined.
    std::vector<std::string_view> input;
    std::vector<std::string_view> kept;
    for (std::string_view line : common::SplitLines(c.marked)) {
      // Without this check a line with a forgotten marker would lose its first two characters and
      // count as dropped, and the sample would then test something other than what it shows. An
      // unmarked empty line fails here too.
      ASSERT_TRUE(line.starts_with('|') || line.starts_with('-')) << c.name << ": " << line;
      // Removes the marker and its space. A bare "|" is one character long, and substr(2) on it
      // would throw std::out_of_range; the minimum makes it substr(1), which gives the empty line.
      const std::string_view text = line.substr(std::min<size_t>(line.size(), 2));
      input.push_back(text);
      // Kept lines go into both lists in the same order, so the expected text is the input with
      // the "-" lines taken out and nothing moved.
      if (line.starts_with('|')) kept.push_back(text);
    }
    // Comparing whole texts also catches lost line feeds, reordered lines and added notes. In the
    // TAP sample without a version line, nine pieces go in and seven must come back: the points
    // "parses" and "formats" are gone, while the failure with its details, the skipped point, the
    // plan and the final empty piece remain.
    EXPECT_EQ(stage.Apply(common::JoinLines(input)), common::JoinLines(kept)) << c.name;
  }
}

}  // namespace
}  // namespace drov::infrastructure::compression::stages

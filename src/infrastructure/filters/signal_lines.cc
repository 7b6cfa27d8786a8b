#include "infrastructure/filters/signal_lines.h"

#include "common/regex.h"

namespace drov::infrastructure::filters {
namespace {

using common::LazyRegex;

// A diagnostic with its location: "file:12:5: error:" (gcc, clang, mypy),
// "file:12:5 - error TS2322:" (tsc --pretty), "file(12,5): error" (tsc,
// MSBuild); a tool's own "collect2: error:", "gcc: fatal error:"; rustc's
// "error[E0425]:"; a linker's undefined reference.
constinit const LazyRegex kDiagnostic(
    R"(^\S[^:]*(?::\d+)+:?\s+(?:-\s+)?(?:fatal error|error|warning|note)\b)"
    R"(|^\S.*?\(\d+,\d+\):\s+(?:error|warning)\b)"
    R"(|^[\w./+-]+: (?:fatal error|error):)"
    R"(|^(?:error|warning)(?:\[\w+\])?: )"
    R"(|undefined reference to )");

// A note inside a system header (a template candidate, a deduction that
// failed): the error it explains stays, the note and its excerpt go first.
// clang names the same headers through its own directory
// ("/usr/bin/../lib/gcc/…/include/c++/12/bits/stl_algo.h").
constinit const LazyRegex kLibraryNote(R"(^/usr/(?:\S*?/)?(?:include|lib)/\S+:\d+:\d+: note:)");

// The source excerpt and caret lines under a diagnostic ("  12 |   x = 1;",
// "     |   ^~~") and rustc's "  --> file:12:5"; clang and javac indent the
// excerpt with no gutter ("  std::sort(a, b);", "       ^"), tsc its
// continuation lines.
constinit const LazyRegex kExcerpt(R"(^\s*(?:\d+\s*)?\||^\s*--> |^[ \t]+\S)");

// Failures and their summaries: make's "*** [...] Error N"; ctest's result,
// summary and failed-test lines; pytest's short summary entries, verbose
// failures and closing count; Jest's failed suites, counts and coverage
// thresholds; the time-out line Drov appends.
constinit const LazyRegex kFailure(
    R"(^\S*make(?:\[\d+\])?: \*\*\*)"
    R"(|\*\*\*(?:Failed|Not Run|Timeout|Exception))"
    R"(|^\d+% tests passed, \d+ tests? failed out of \d+)"
    R"(|^The following tests FAILED:|^\t\s*\d+ - .+ \([^)]+\)\r?$|^Errors while running CTest)"
    R"(|^(?:FAILED|ERROR) \S|::\S+ (?:FAILED|ERROR)\b)"
    R"(|^=+ .*\b(?:failed|errors?)\b.* =+\r?$)"
    R"(|^FAIL\s|^(?:Tests|Test Suites):.*\bfailed\b|^Jest: .*threshold|^\s*(?:\u2715|\u00d7)\s)"
    R"(|^\[drov: command timed out after )");

// pytest report sections whose every line matters.
constinit const LazyRegex kPytestReportSection(
    R"(^=+ (?:FAILURES|ERRORS|short test summary info|warnings summary) =+\r?$)");
constinit const LazyRegex kPytestSection(R"(^=+ .+ =+\r?$)");

// A Jest failure header, indented under its suite; its message is indented
// below it. (Console blocks use the same bullet.)
constinit const LazyRegex kJestFailureHeader(R"(^\s+\u25cf (?!Console\b))");

// Lines that only say a test passed (or started): pytest, Jest, mocha,
// ctest, cargo, go test, gtest, TAP, unittest.
constinit const LazyRegex kPassed(
    R"(::\S+ PASSED\b|^PASS\s|^\s*[\u2713\u2714]\s|^\s*\d+/\d+ Test\s+#\d+: .*\sPassed\s)"
    R"(|^test \S+ \.\.\. ok\r?$|^\s*=== (?:RUN|PAUSE|CONT)\s|^\s*--- PASS: )"
    R"(|^\[ RUN      \]|^\[       OK \]|^\s*ok \d+ - |^\S+ \(\S+\) \.\.\. ok\r?$)");

// Summaries and failure titles of test runners: mocha's counts, cargo's
// result and failed tests, go's package lines, Vitest's counts, gtest's
// results, TAP's counts, unittest's closing lines, pytest -q's count.
constinit const LazyRegex kTestSummary(
    R"(^\s*\d+ (?:passing|failing|pending)\b|^test result: |^test \S+ \.\.\. FAILED)"
    R"(|^ok\s+\S+\s|^FAIL\r?$|^\s*(?:Test Files|Tests)\s+\d+ (?:failed|passed)\b)"
    R"(|^\[  (?:FAILED|PASSED)  \]|^\s*\d+ FAILED TESTS?\b|^# (?:tests|pass|fail|cancelled) \d+)"
    R"(|^Ran \d+ tests? in |^FAILED \(|^OK(?: \(|\r?$)|\.\.\. (?:FAIL|ERROR)\r?$)"
    R"(|^\d+ (?:failed|passed|errors?)\b.* in [\d.]+s\b)");

// Lines that sum a run up: test runners' counts and failure headers
// (mocha, Vitest with its per-file line and skipped tests, Jest, cargo, go,
// pytest, unittest, gtest, TAP, ctest), linters' totals (ESLint, jshint,
// mypy), builds' verdicts (CMake, make, clang, cargo). Never cut.
constinit const LazyRegex kSummary(
    R"(^\s*\d+ (?:passing|failing|pending)\b|^\s*(?:Test Files|Tests)\s+\d+ (?:failed|passed)\b)"
    R"(|\bFailed Tests \d+\b|^\s*\u276f \S.* \(\d+ tests?\b|^\s*\u2193 \S)"
    R"(|^(?:Tests|Test Suites):.*\d|^test result: |^(?:FAIL|ok)\s+\S+\s|^FAIL\r?$)"
    R"(|^=+ .*\b(?:passed|failed|errors?)\b.* =+\r?$|^\d+ (?:failed|passed|errors?)\b.* in [\d.]+s\b)"
    R"(|^Ran \d+ tests? in |^FAILED \(|^OK(?: \(|\r?$)|^\[  (?:FAILED|PASSED)  \]|^\[=+\] \d+ tests?)"
    R"(|^# (?:tests|pass|fail|cancelled) \d+|^\d+% tests passed, \d+ tests? failed out of \d+)"
    R"(|^\u2716 \d+ problems?|^\d+ problems?\r?$|potentially fixable with the|^\d+ errors?\r?$)"
    R"(|^Found \d+ errors? in |^Success: no issues found)"
    R"(|^-- Configuring incomplete|^-- Build files have been written to:|not remade because of errors)"
    R"(|^\d+ (?:errors?|warnings?)(?: and \d+ warnings?)? generated\.)"
    R"(|^(?:warning|error): .* generated \d+ warnings?|^error: could not compile )"
    R"(|^\[drov: command timed out after )");

// Findings a cut keeps whole, by their first line: ESLint's "  3:7  error
// msg  rule" under its file, ESLint's compact and jshint's "path: line N,
// col M, …", gcc's "In function" that places the diagnostics after it.
constinit const LazyRegex kLintFinding(R"(^\s+\d+:\d+\s+(?:error|warning)\s)");
constinit const LazyRegex kLineColFinding(R"(^\S.*: line \d+, col \d+, )");
constinit const LazyRegex kFunctionContext(
    R"(^\S[^:]*: (?:In (?:static |member |instantiation of |constructor|destructor)*(?:function|constructor|destructor)?|At (?:global scope|top level))\b.*:\r?$)");

// A source location "file.ext:line" (with a column or not): a failure's
// "at … (file:line:col)", "file_test.go:22:", "src/lib.rs:20:52", g++'s
// "required from here", shellcheck's "In file line N:" and its SCxxxx lines.
constinit const LazyRegex kLocation(
    R"((?:^|[\s(\[])[\w.\-/\\]*\w\.[A-Za-z]\w{0,7}:\d+(?::\d+)?(?=[:)\s,]|$))"
    R"(|^In \S.* line \d+:|\^-* SC\d{4}\b| In instantiation of )");

// A file line of a diffstat (`git show --stat`, `git diff --stat`) and its
// summary: a listing is data, its files are what the agent asked for.
constinit const LazyRegex kDiffStat(
    R"(^ \S.* \| +(?:\d+(?: [-+]*)?|Bin\b.*)\r?$|^ \d+ files? changed\b)");

// Frames of a stack trace that lie outside the user's code: node's own
// modules, the Rust standard library, the Go runtime and testing package.
constinit const LazyRegex kLibraryFrame(
    R"(^\s+at .*(?:\(node:|\(<anonymous>\)|node_modules[/\\]|\(internal/)|^\s+at node:)"
    R"(|^\s+(?:async )?[\w.<>]+ \(node:)"
    R"(|^/usr/(?:\S*?/)?(?:include|lib)/\S+:\d+:\d+:\s+(?:required from|In instantiation))"
    R"(|^\s+at /rustc/|^\s+\d+: (?:std|core|alloc|test|__rustc)::|^\s+\d+: <)"
    // The hint every Rust panic repeats on how to see the frames left out.
    R"(|^note: (?:Some details are omitted, )?run with `RUST_BACKTRACE=)"
    // A Go frame names its function with the package's import path, whose
    // first element has a dot for every module but the standard library's.
    R"(|^(?!main\.)[a-z]\w*(?:/\w+)*\.[^/\s]*\((?:0x|\{0x|\)|\.\.\.)|^panic\(\{)"
    R"(|^created by (?!main\.)[a-z]\w*(?:/\w+)*\.[^/]*$|^\t/usr/(?:local/)?(?:lib/)?go[^/]*/src/)");

/// A test runner's failure report: it starts at a line that names a failure
/// and every line up to its end belongs to it (the message, expected and
/// actual values, the location), bar library frames.
struct FailureReport {
  const LazyRegex* start;
  const LazyRegex* end;  // the first line after the report; null: indentation ends it
};

// mocha: "N failing" to the end. cargo: "failures:" to "test result:". go:
// a "--- FAIL:" line and its indented output; a panic to its package line.
// Vitest: a "FAIL file > test" header to the separator. gtest: a "Failure"
// line to its "[  FAILED  ]". TAP: "not ok" and its indented details.
// unittest: "FAIL: test" to the next report or "Ran N tests". shellcheck:
// an "In file line N:" block up to its blank line.
constinit const LazyRegex kMochaFailing(R"(^\s*\d+ failing\b)");
constinit const LazyRegex kNever(R"((?!))");
constinit const LazyRegex kCargoFailures(R"(^failures:\r?$)");
constinit const LazyRegex kCargoResult(R"(^test result: )");
constinit const LazyRegex kGoFail(R"(^\s*--- FAIL: )");
constinit const LazyRegex kGoPanic(R"(^panic: )");
constinit const LazyRegex kGoPackage(R"(^(?:FAIL|ok)(?:\s|$)|^exit status )");
constinit const LazyRegex kVitestFail(R"(^\s*FAIL\s+\S.* > )");
constinit const LazyRegex kVitestEnd(R"(^\s*\u23af|^\s*Test Files\s)");
constinit const LazyRegex kGtestFailure(R"(: Failure\r?$)");
constinit const LazyRegex kGtestFailed(R"(^\[  FAILED  \])");
constinit const LazyRegex kTapNotOk(R"(^\s*not ok \d+)");
constinit const LazyRegex kUnittestFailure(R"(^(?:FAIL|ERROR): \S)");
constinit const LazyRegex kUnittestEnd(R"(^={20,}\r?$|^Ran \d+ tests?\b)");
constinit const LazyRegex kShellcheckBlock(R"(^In \S.* line \d+:)");
constinit const LazyRegex kShellcheckEnd(
    R"(^\s*$|^Did you mean:|^In \S.* line \d+:|^For more information:)");

constexpr FailureReport kFailureReports[] = {
    {&kMochaFailing, &kNever},
    {&kCargoFailures, &kCargoResult},
    {&kGoFail, nullptr},
    {&kGoPanic, &kGoPackage},
    {&kVitestFail, &kVitestEnd},
    {&kGtestFailure, &kGtestFailed},
    {&kTapNotOk, nullptr},
    {&kUnittestFailure, &kUnittestEnd},
    {&kShellcheckBlock, &kShellcheckEnd},
};

size_t Indentation(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return n;
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

bool IsSummaryLine(std::string_view line) { return kSummary->IsMatch(line); }

bool IsDiagnosticLine(std::string_view line) { return kDiagnostic->IsMatch(line); }

bool IsLintFindingLine(std::string_view line) {
  return kLintFinding->IsMatch(line) || kLineColFinding->IsMatch(line);
}

bool IsFunctionContextLine(std::string_view line) { return kFunctionContext->IsMatch(line); }

std::vector<LineRole> ClassifyLines(const std::vector<std::string_view>& lines) {
  std::vector<LineRole> roles(lines.size(), LineRole::kOrdinary);
  bool after_diagnostic = false;
  bool after_library_note = false;  // its excerpt goes with it
  bool in_pytest_report = false;
  bool in_jest_failure = false;
  size_t jest_indentation = 0;
  const FailureReport* report = nullptr;
  size_t report_indentation = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    LineRole role = LineRole::kOrdinary;
    if (report != nullptr) {
      const bool ended = report->end != nullptr
                             ? (*report->end)->IsMatch(line)
                             : !IsBlank(line) && Indentation(line) <= report_indentation;
      if (ended) {
        report = nullptr;
      } else {
        roles[i] = kLibraryFrame->IsMatch(line) ? LineRole::kExpendable : LineRole::kSignal;
        continue;
      }
    }
    for (const FailureReport& candidate : kFailureReports) {
      if ((*candidate.start)->IsMatch(line)) {
        report = &candidate;
        report_indentation = Indentation(line);
        break;
      }
    }
    if (report != nullptr || IsSummaryLine(line) || IsLintFindingLine(line) ||
        IsFunctionContextLine(line)) {
      roles[i] = LineRole::kSignal;
      after_diagnostic = false;
      after_library_note = false;
      continue;
    }
    // A linter's file header stands alone above its findings.
    if (i + 1 < lines.size() && kLintFinding->IsMatch(lines[i + 1]) && !IsBlank(line) &&
        Indentation(line) == 0) {
      roles[i] = LineRole::kSignal;
      continue;
    }
    if (kPytestSection->IsMatch(line)) in_pytest_report = kPytestReportSection->IsMatch(line);
    if (in_jest_failure && !IsBlank(line) && Indentation(line) <= jest_indentation) {
      in_jest_failure = false;
    }

    if (kLibraryNote->IsMatch(line)) {
      role = LineRole::kExpendable;
      after_diagnostic = false;
      after_library_note = true;
    } else if (after_library_note && kExcerpt->IsMatch(line)) {
      role = LineRole::kExpendable;
    } else if (kDiagnostic->IsMatch(line)) {
      role = LineRole::kSignal;
      after_diagnostic = true;
      after_library_note = false;
    } else if (after_diagnostic && kExcerpt->IsMatch(line)) {
      role = LineRole::kSignal;
    } else {
      after_library_note = false;
      after_diagnostic = false;
      if (in_pytest_report || in_jest_failure || kFailure->IsMatch(line) ||
          kTestSummary->IsMatch(line) || kDiffStat->IsMatch(line)) {
        role = LineRole::kSignal;
      } else if (kJestFailureHeader->IsMatch(line)) {
        role = LineRole::kSignal;
        in_jest_failure = true;
        jest_indentation = Indentation(line);
      } else if (kPassed->IsMatch(line) || kLibraryFrame->IsMatch(line)) {
        role = LineRole::kExpendable;
      } else if (kLocation->IsMatch(line)) {
        role = LineRole::kSignal;
      }
    }
    roles[i] = role;
  }
  return roles;
}

}  // namespace drov::infrastructure::filters

#include "infrastructure/compression/important_line_classifier.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/regex.h"

namespace drov::infrastructure::compression {
namespace {

TEST(ImportantLineClassifierTest, TellsSafetyRelevantLines) {
  struct Case {
    std::string line;
    bool important;
  };
  const Case cases[] = {
      // The six words, whole and in any letter case.
      {"error: cannot open file", true},
      {"Build FAILED.", true},
      {"Unhandled Exception in thread main", true},
      {"1 warning generated", true},
      {"WARNING: deprecated", true},
      {"fatal: not a git repository", true},
      {"goroutine 1 [running]: panic", true},
      {"errors: none", false},
      {"no_error_here", false},
      {"terrorist", false},
      {"warnings were hidden", false},
      {"2024-05-01 12:00:01 WARN retrying in 5s", true},
      {"npm warn deprecated glob@7.2.3", true},
      {"forewarned", false},
      // File positions.
      {"main.c:10: undefined reference", true},
      {"src/app.ts:3:7 - oops", true},
      {"main:10: no extension", false},
      {"main.c:x:", false},
      {"main.c:10 no second colon", false},
      // 400 to 599 as an HTTP status, not as any number.
      {"HTTP/1.1 503 Service Unavailable", true},
      {"\"GET /api/orders HTTP/1.1\" 404 153", true},
      {"HTTP/2 429", true},
      {"status=599", true},
      {"upstream_status: 502", true},
      {"{\"statusCode\": 404}", true},
      {"http code 500", true},
      {"server answered 404 Not Found", true},
      {"got 500 internal server error", true},
      {"404", false},
      {"took 404 ms", false},
      {"processed 450 items", false},
      {"barcode 404", false},
      {"status=4096", false},
      {"status=399", false},
      {"HTTP/1.1 200 OK", false},
      {"item450", false},
      // Compiler and analyser ids.
      {"CS0246", true},
      {"TS2304: Cannot find name", true},
      {"see IDE0051.", true},
      {"cs0246", false},
      {"CS12", false},
      {"ABCDE1234", false},
      {"CS123456", false},
      // Tracebacks, exception names and failed TAP tests.
      {"Traceback (most recent call last):", true},
      {"  File \"/srv/app/auth.py\", line 41, in decode_token", true},
      {"jwt.exceptions.ExpiredSignatureError: Signature has expired", true},
      {"java.io.IOException: Broken pipe", true},
      {"raise ValueError(name)", true},
      {"not ok 2 - subtracts wrongly", true},
      {"    not ok 1 - nested", true},
      {"ErrorBoundary mounted", false},
      {"Errors: none", false},
      {"ok 1 - adds", false},
      {"it is not okay", false},
      // Plain lines.
      {"Compiling module 12 of 80", false},
      {"", false},
      {"\u041E\u0448\u0438\u0431\u043A\u0430", false},
      // Unicode digits and word characters.
      {"HTTP/1.1 4\u0660\u0664", true},
      {"x\u00E9.c:\u0661:", true},
      {"\u00E9404", false},
  };
  ImportantLineClassifier classifier;
  for (const Case& c : cases) {
    EXPECT_EQ(classifier.IsImportant(c.line), c.important) << c.line;
  }
}

// The classifier looks at a line's bytes before it searches with a pattern
// (see the source); it must answer exactly as the patterns do.
TEST(ImportantLineClassifierTest, AnswersAsThePatterns) {
  const common::Regex patterns[] = {
      common::Regex("\\b(error|failed|exception|warning|warn|fatal|panic)\\b",
                    common::RegexOptions::IgnoreCase),
      common::Regex("\\w+\\.\\w+:\\d+:"),
      common::Regex("HTTP/\\d(?:\\.\\d)?\"?\\s+[45]\\d{2}\\b"
                    "|(?i:(?:\\b|_)(?:status|code)|status_?code)\\W{0,3}[45]\\d{2}\\b"
                    "|\\b[45]\\d{2}\\s+(?i:Not Found|Bad Gateway)\\b"),
      common::Regex("\\bWarning\\b"),
      common::Regex("\\b[A-Z]{2,4}\\d{3,5}\\b"),
      common::Regex("^Traceback \\(most recent call last\\):|^\\s*File \"[^\"]*\", line \\d+"),
      common::Regex("\\w(?:Error|Exception)\\b"),
      common::Regex("^\\s*not ok\\b"),
  };
  auto any_pattern = [&](const std::string& line) {
    for (const common::Regex& pattern : patterns) {
      if (pattern.IsMatch(line)) return true;
    }
    return false;
  };

  // Random lines from pieces near the edges of what the patterns accept.
  const std::vector<std::string> pieces = {
      "error",     "ERROR",       "Err",
      "or",        "failed",      "FAIL",
      "ed",        "exception",   "Warning",
      "warn",      "ing",         "fatal",
      "Panic",     "x",           "_",
      "main",      ".",           ".c",
      ":",         "1",           "10",
      "4",         "5",           "04",
      "99",        "450",         "CS",
      "TS",        "A",           "Z",
      "0246",      " ",           "-",
      "/",         "\u00E9",      "\u0130",
      "\u0131",    "\u017F",      "\u212A",
      "\u0664",    "\u0660",      "\u2192",
      "\u200D",    "\xFF",        "HTTP/1.1",
      "\"",        "status",      "Code",
      "code",      "_",           "=",
      "Not Found", "bad gateway", "Traceback (most recent call last):",
      "File \"",   "\", line ",   "Error",
      "Exception", "Value",       "not ok",
      "ok",        "\t"};
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 8);
  ImportantLineClassifier classifier;
  int important = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    for (int n = length(random); n > 0; --n) line += pieces[piece(random)];
    const bool expected = any_pattern(line);
    important += expected;
    ASSERT_EQ(classifier.IsImportant(line), expected) << ::testing::PrintToString(line);
  }
  EXPECT_GT(important, 1000);  // the pieces reach the patterns often enough
}

// What a cut keeps from its middle: a diagnostic by its start, whatever a
// log puts before its level; never a word or a location inside a line.
TEST(ImportantLineClassifierTest, TellsDiagnosticsByTheirStart) {
  using Kind = DiagnosticKind;
  struct Case {
    std::string line;
    Kind kind;
  };
  const Case cases[] = {
      {"error: cannot find -lfoo", Kind::kError},
      {"ERROR [worker-3] charge failed", Kind::kError},
      {"2024-05-01 12:00:01,233 FATAL out of memory", Kind::kError},
      {"[2024-05-01T12:00:01Z] [error] upstream closed", Kind::kError},
      {"  <crit> disk full", Kind::kError},
      {"--- FAIL: TestTotal (0.00s)", Kind::kError},
      {"*** Error in `./a.out': double free", Kind::kError},
      {"gcc: fatal error: no input files", Kind::kError},
      {"make[2]: *** [Makefile:12: all] Error 1", Kind::kError},
      {"npm ERR! code ERESOLVE", Kind::kError},
      {"panic: runtime error: index out of range", Kind::kError},
      {"Traceback (most recent call last):", Kind::kError},
      {"jwt.exceptions.ExpiredSignatureError: Signature has expired", Kind::kError},
      {"Caused by: java.io.IOException: Broken pipe", Kind::kError},
      {"not ok 3 - rejects empty names", Kind::kError},
      {"< HTTP/1.1 503 Service Unavailable", Kind::kError},
      {"warning: unused variable 'x' [-Wunused-variable]", Kind::kWarning},
      {"2026-03-01T10:00:00Z WARN disk at 91%", Kind::kWarning},
      {"npm warn deprecated glob@7.2.3", Kind::kWarning},
      {"src/app.ts:3:7 - error TS2304", Kind::kError},
      {"main.c:4:9: warning: unused variable", Kind::kWarning},
      {"Cart.cs(12,5): error CS0246", Kind::kError},
      {"    cart_test.go:22: got 3, want 4", Kind::kLocation},
      {"  File \"/srv/app/auth.py\", line 41, in decode_token", Kind::kLocation},
      {"    raise PermissionError(f'{user} may not {action}')", Kind::kNone},
      {"INFO retrying after error in upstream", Kind::kNone},
      {"see src/cart.c:41 for the definition", Kind::kNone},
      {"errors: none", Kind::kNone},
      {"ErrorBoundary mounted", Kind::kNone},
      {"HTTP/1.1 200 OK", Kind::kNone},
      {"    at Object.<anonymous> (src/a.test.js:3:9)", Kind::kNone},
      {"12:00:01", Kind::kNone},
      {"---", Kind::kNone},
      {"", Kind::kNone},
  };
  ImportantLineClassifier classifier;
  for (const Case& c : cases) {
    EXPECT_EQ(classifier.DiagnosticKindOf(c.line), c.kind) << c.line;
  }
}

}  // namespace
}  // namespace drov::infrastructure::compression

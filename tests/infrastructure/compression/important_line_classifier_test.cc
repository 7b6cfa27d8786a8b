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
      // File positions.
      {"main.c:10: undefined reference", true},
      {"src/app.ts:3:7 - oops", true},
      {"main:10: no extension", false},
      {"main.c:x:", false},
      {"main.c:10 no second colon", false},
      // Standalone 400 to 599.
      {"404", true},
      {"HTTP/1.1 503 Service Unavailable", true},
      {"status=599", true},
      {"4096", false},
      {"399", false},
      {"600", false},
      {"item450", false},
      // Compiler and analyser ids.
      {"CS0246", true},
      {"TS2304: Cannot find name", true},
      {"see IDE0051.", true},
      {"cs0246", false},
      {"CS12", false},
      {"ABCDE1234", false},
      {"CS123456", false},
      // Plain lines.
      {"Compiling module 12 of 80", false},
      {"", false},
      {"\u041E\u0448\u0438\u0431\u043A\u0430", false},
      // Unicode digits and word characters.
      {"HTTP 4\u0660\u0664", true},
      {"x\u00E9.c:\u0661:", true},
      {"\u00E9404", false},
  };
  ImportantLineClassifier classifier;
  for (const Case& c : cases) {
    EXPECT_EQ(classifier.IsImportant(c.line), c.important) << c.line;
  }
}

// The classifier looks at a line's bytes before it searches with a pattern
// (see the source); it must answer exactly as the five patterns do.
TEST(ImportantLineClassifierTest, AnswersAsTheFivePatterns) {
  const common::Regex patterns[] = {
      common::Regex("\\b(error|failed|exception|warning|fatal|panic)\\b",
                    common::RegexOptions::IgnoreCase),
      common::Regex("\\w+\\.\\w+:\\d+:"),
      common::Regex("\\b[45]\\d{2}\\b"),
      common::Regex("\\bWarning\\b"),
      common::Regex("\\b[A-Z]{2,4}\\d{3,5}\\b"),
  };
  auto any_pattern = [&](const std::string& line) {
    for (const common::Regex& pattern : patterns) {
      if (pattern.IsMatch(line)) return true;
    }
    return false;
  };

  // Random lines from pieces near the edges of what the patterns accept.
  const std::vector<std::string> pieces = {
      "error",  "ERROR",  "Err",    "or",     "failed", "FAIL",   "ed",     "exception", "Warning",
      "warn",   "ing",    "fatal",  "Panic",  "x",      "_",      "main",   ".",         ".c",
      ":",      "1",      "10",     "4",      "5",      "04",     "99",     "450",       "CS",
      "TS",     "A",      "Z",      "0246",   " ",      "-",      "/",      "\u00E9",    "\u0130",
      "\u0131", "\u017F", "\u212A", "\u0664", "\u0660", "\u2192", "\u200D", "\xFF"};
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

}  // namespace
}  // namespace drov::infrastructure::compression

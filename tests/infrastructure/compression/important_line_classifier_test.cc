#include "infrastructure/compression/important_line_classifier.h"

#include <gtest/gtest.h>

#include <string>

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
  };
  ImportantLineClassifier classifier;
  for (const Case& c : cases) {
    EXPECT_EQ(classifier.IsImportant(c.line), c.important) << c.line;
  }
}

}  // namespace
}  // namespace drov::infrastructure::compression

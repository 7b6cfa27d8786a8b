#include "infrastructure/filters/findings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"

namespace drov::infrastructure::filters {
namespace {

std::vector<std::string_view> Lines(const std::string& text) { return common::SplitLines(text); }

/// The kept lines, joined.
std::string Kept(const std::vector<std::string_view>& lines, const FindingChoice& choice) {
  std::vector<std::string_view> kept;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (choice.keep[i]) kept.push_back(lines[i]);
  }
  return common::JoinLines(kept);
}

// How outputs of real tools fall into findings: a failing test from its
// title to the next, a lint finding under its file, a diagnostic with its
// "In function" place and its excerpt; summaries belong to none.
TEST(FindingsTest, GroupsLinesIntoFindings) {
  struct Case {
    std::string name;
    std::string text;
    // Per finding: its first line, one past its last, its context line
    // (-1 for none), and its kind.
    std::vector<std::tuple<size_t, size_t, int, std::string>> findings;
    std::vector<size_t> summaries;
  };
  const Case cases[] = {
      {"mocha failures after their count",
       "  2 passing (9ms)\n  2 failing\n\n  1) app\n       GET /old\n         redirects:\n\n"
       "     Error: expected 302 \"Found\", got 301\n      at Test._assertStatus (test/a.js:9:5)\n\n"
       "  2) app\n       GET /\n         serves:\n\n     Error: expected 200 \"OK\", got 500\n",
       {{3, 9, -1, "Error: expected # \"\u2026\", got #"},
        {10, 15, -1, "Error: expected # \"\u2026\", got #"}},
       {0, 1}},
      {"eslint stylish under two files",
       "/w/a.js\n   1:9  warning  Missing semicolon  semi\n   3:7  error    'x' is not defined  "
       "no-undef\n\n/w/b.js\n   2:1  error  'y' is not defined  no-undef\n\n\u2716 3 problems "
       "(2 errors, 1 warning)",
       {{1, 2, 0, "semi"}, {2, 3, 0, "no-undef"}, {5, 6, 4, "no-undef"}},
       {7}},
      {"compact and jshint lines carry their own place",
       "/w/a.js: line 1, col 9, Warning - Missing semicolon. (semi)\n"
       "a.js: line 4, col 2, 'item3' is assigned a value but never used.\n\n2 errors",
       {{0, 1, -1, "semi"}, {1, 2, -1, "'\u2026' is assigned a value but never used."}},
       {3}},
      {"gcc's function context and excerpt",
       "x.c: In function 'main':\nx.c:3:5: warning: unused variable 'a' [-Wunused-variable]\n"
       "    3 |   int a;\n      |       ^\nx.c:9:1: error: expected ';' before '}' token\n"
       "1 error generated.",
       {{1, 4, 0, "-Wunused-variable"}, {4, 5, 0, "error: expected '\u2026' before '\u2026' token"}},
       {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = Lines(c.text);
    // Every line a signal line, as the generic cut sees a report.
    const FindingMap map = MapFindings(lines, std::vector<LineRole>(lines.size(), LineRole::kSignal));
    ASSERT_EQ(map.findings.size(), c.findings.size());
    for (size_t f = 0; f < c.findings.size(); ++f) {
      const auto& [begin, end, context, kind] = c.findings[f];
      EXPECT_EQ(map.findings[f].begin, begin) << f;
      EXPECT_EQ(map.findings[f].end, end) << f;
      EXPECT_EQ(map.findings[f].context,
                context < 0 ? Finding::kNoContext : static_cast<size_t>(context))
          << f;
      EXPECT_EQ(map.findings[f].kind, kind) << f;
    }
    std::vector<size_t> summaries;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (map.summary[i]) summaries.push_back(i);
    }
    EXPECT_EQ(summaries, c.summaries);
  }
}

// When the findings do not fit, whole ones go: warnings before errors, the
// repeats of a kind before the first of another, and the note counts what
// went by kind; a kept finding brings its file's header.
TEST(FindingsTest, ACutDropsWholeFindingsWarningsAndRepeatsFirst) {
  const std::string text =
      "/w/a.js\n"
      "   1:9  warning  Missing semicolon  semi\n"
      "   2:9  warning  Missing semicolon  semi\n"
      "   3:9  warning  Strings must use doublequote  quotes\n"
      "   4:7  error    'x' is not defined  no-undef\n"
      "/w/b.js\n"
      "   5:7  error    'y' is not defined  no-undef\n"
      "   6:3  error    Expected '===' and instead saw '=='  eqeqeq";
  const auto lines = Lines(text);
  const std::vector<LineRole> roles(lines.size(), LineRole::kSignal);
  const FindingMap map = MapFindings(lines, roles);
  ASSERT_EQ(map.findings.size(), 6u);

  struct Case {
    std::string kept;  // the room is just what these lines take
    std::string note;
  };
  const Case cases[] = {
      {text, ""},
      // Room for the errors and the first warning.
      {"/w/a.js\n   1:9  warning  Missing semicolon  semi\n"
       "   4:7  error    'x' is not defined  no-undef\n/w/b.js\n"
       "   5:7  error    'y' is not defined  no-undef\n"
       "   6:3  error    Expected '===' and instead saw '=='  eqeqeq",
       "2 findings omitted: 1 \u00d7 quotes, 1 \u00d7 semi"},
      // Room for two findings: the first error of each kind.
      {"/w/a.js\n   4:7  error    'x' is not defined  no-undef\n/w/b.js\n"
       "   6:3  error    Expected '===' and instead saw '=='  eqeqeq",
       "4 findings omitted: 2 \u00d7 semi, 1 \u00d7 no-undef, 1 \u00d7 quotes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    const FindingChoice choice = ChooseFindings(lines, roles, map, c.kept.size() + 1);
    EXPECT_EQ(Kept(lines, choice), c.kept);
    EXPECT_EQ(choice.note, c.note);
  }
}

}  // namespace
}  // namespace drov::infrastructure::filters

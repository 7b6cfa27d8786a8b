/*
 * Checks the table of code patterns from the outside: which text a pattern matches, where the
 * match lies and which group carries the name. One test replays fixture texts against expected
 * offsets stored as JSON, and the others use short inline texts. MatchesAsJson turns matches into
 * a value that can be compared whole, while Names reduces them to the first usable group. The Java
 * override pattern is also compared with an earlier form of itself, built inside the test. The
 * last two tests cover the group selection and the keyword lookup on their own.
 */
#include "infrastructure/code_intelligence/code_patterns.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace drov::infrastructure::code_intelligence {
namespace {

using common::Regex;
using common::RegexMatch;

// Finds a pattern by comparing the name with each entry in turn. An unknown name gives an empty
// result, which the caller must check before dereferencing.
std::optional<CodePattern> PatternNamed(std::string_view name) {
  for (CodePattern pattern : AllCodePatterns()) {
    if (PatternName(pattern) == name) return pattern;
  }
  return std::nullopt;
}

// Start, end and the (start, end) of every group, null for a group that took
// no part: the form the oracle writes.
nlohmann::json MatchesAsJson(const Regex& regex, const std::string& text) {
  nlohmann::json out = nlohmann::json::array();
  regex.VisitMatches(text, [&](const RegexMatch& m) {
    nlohmann::json groups = nlohmann::json::array();
    for (int number = 1; number <= m.LastGroupNumber(); ++number) {
      common::RegexGroup g = m.Group(number);
      // Ends are computed as index plus length, so a group at 4 with length 3 becomes [4, 7]. The
      // default-constructed json is null, which keeps an absent group distinct from an empty one
      // such as [4, 4].
      groups.push_back(g.success ? nlohmann::json{g.index, g.index + g.length} : nlohmann::json());
    }
    out.push_back({m.Index(), m.Index() + m.Length(), groups});
    return true;
  });
  return out;
}

// Every pattern over every fixture finds what Python's `re` finds there
// (tests/tools/pattern_oracle.py wrote the expectation).
TEST(CodePatternsTest, MatchLikeAnIndependentEngine) {
  nlohmann::json expected = nlohmann::json::parse(
      testing::ReadFile(testing::Fixture("code_intelligence/patterns/expected_matches.json")));
  // Without this floor an empty expectation file would let the loops below run zero times and the
  // test pass.
  ASSERT_GE(expected.size(), 10u);
  for (const auto& [fixture, by_pattern] : expected.items()) {
    std::string text = testing::ReadFile(testing::Fixture("code_intelligence/patterns/" + fixture));
    ASSERT_FALSE(text.empty()) << fixture;
    // Object keys are unique and each must resolve to a pattern below, so an equal count means
    // that no pattern is left out for this fixture.
    ASSERT_EQ(by_pattern.size(), kCodePatternCount) << fixture;
    for (const auto& [name, matches] : by_pattern.items()) {
      std::optional<CodePattern> pattern = PatternNamed(name);
      ASSERT_TRUE(pattern) << name;
      EXPECT_EQ(MatchesAsJson(GetPattern(*pattern), text), matches) << name << " over " << fixture;
    }
  }
}

// The name groups (FirstValueGroup) of every match of a pattern over a text.
std::vector<std::string> Names(CodePattern pattern, const std::string& text) {
  std::vector<std::string> names;
  GetPattern(pattern).VisitMatches(text, [&](const RegexMatch& m) {
    std::optional<common::RegexGroup> group = FirstValueGroup(m);
    // A match without a usable group leaves a marker in the list, so it differs from no match at
    // all, which gives an empty list.
    names.emplace_back(group ? group->value : "<none>");
    return true;
  });
  return names;
}

std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Each case lists the names of all matches in order, so an empty list demands that the pattern
// finds nothing. Some expectations pin down odd captures on purpose: "#include <stdio.h>" yields
// "stdio.h>" with its bracket, and "using  var" with two spaces counts as an import although
// "using var" does not.
TEST(CodePatternsTest, EdgeCases) {
  struct Case {
    const char* what;
    CodePattern pattern;
    std::string input;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"a primary-constructor class is no method",
       CodePattern::kCSharpMethod,
       "public class Foo(int x) {}",
       {}},
      {"a positional record is no method",
       CodePattern::kCSharpMethod,
       "public record Bar(int X);",
       {}},
      {"a method", CodePattern::kCSharpMethod, "  public static Task<int> Run(", {"Run"}},
      {"using var is no import", CodePattern::kImport, "using var x = Open();", {}},
      {"two spaces pass the look-ahead",
       CodePattern::kImport,
       "using  var x = Open();",
       {" var x = Open()"}},
      {"the target stops before the semicolon",
       CodePattern::kImport,
       "using System.Text;",
       {"System.Text"}},
      {"the closing bracket stays", CodePattern::kImport, "#include <stdio.h>", {"stdio.h>"}},
      {"from-import takes the rest of the line",
       CodePattern::kImport,
       "from os import path",
       {"os import path"}},
      {"quotes are left out", CodePattern::kImport, "import \"fmt\"", {"fmt"}},
      {"the heading prefix anchors at the text's start only",
       CodePattern::kMarkdownHeadingPrefix,
       "x\n## Title",
       {}},
      {"go type", CodePattern::kGoDeclaration, "type Server struct {", {"Server"}},
      {"go method takes the second alternative's group",
       CodePattern::kGoDeclaration,
       "func (s *Server) Start(addr string)",
       {"Start"}},
      {"rust impl without a trait", CodePattern::kRustImpl, "impl Point {", {"Point"}},
      {"rust impl with a trait: the trait is the first group",
       CodePattern::kRustImpl,
       "impl Display for Point {",
       {"Display"}},
      // Overrides: the head takes the line breaks after @Override.
      {"java override, LF",
       CodePattern::kJavaOverride,
       "@Override\n    public void run() {",
       {"run"}},
      {"java override, CRLF",
       CodePattern::kJavaOverride,
       "@Override\r\n    public void run() {",
       {"run"}},
      {"java override on one line is none",
       CodePattern::kJavaOverride,
       "@Override void run() {",
       {}},
      {"java override, 5,000 blank lines",
       CodePattern::kJavaOverride,
       "@Override" + Repeat("\n", 5000) + "    public void run() {",
       {"run"}},
      {"java override, 40 blank lines without a method, then a real one",
       CodePattern::kJavaOverride,
       "@Override" + Repeat("\n", 40) + "int x;\nfoo(1);\n@Override\n  void later() {",
       {"later"}},
      {"another annotation ends the override",
       CodePattern::kJavaOverride,
       "@Override\n\n  @Deprecated\n  public void x() {",
       {}},
      {"csharp override",
       CodePattern::kCSharpOverride,
       "public override string ToString()",
       {"ToString"}},
  };
  for (const Case& c : cases) {
    // The counter is compared with its earlier value, not with zero, because it runs on across
    // cases. A search cut short by a limit could otherwise pass for a genuine "no match" in the
    // cases that expect an empty list.
    uint64_t hits_before = Regex::LimitHitsOnThisThread();
    EXPECT_EQ(Names(c.pattern, c.input), c.names) << c.what;
    EXPECT_EQ(Regex::LimitHitsOnThisThread(), hits_before) << c.what;
  }
}

// Leading "\s*" after "^" spans line breaks: a definition after a blank line
// matches from the blank line, while its name group starts at the name.
TEST(CodePatternsTest, LineStartPatternsBeginOnAPrecedingBlankLine) {
  struct Case {
    CodePattern pattern;
    std::string text;
    std::string name;
  };
  const Case cases[] = {
      {CodePattern::kPythonDefinition, "x = 1\n\ndef run():", "run"},
      {CodePattern::kTomlKey, "a = 1\n\nname = 2", "name"},
      {CodePattern::kYamlKey, "a: 1\n\nname: 2", "name"},
      {CodePattern::kBashFunction, "a=1\n\nname() {", "name"},
      {CodePattern::kImport, "x\n\nimport os", "os"},
  };
  for (const Case& c : cases) {
    // The first line of a text can match as well, as "a = 1" does for the TOML key, so the
    // definition under test is the last match.
    std::vector<RegexMatch> matches = GetPattern(c.pattern).Matches(c.text);
    ASSERT_FALSE(matches.empty()) << PatternName(c.pattern);
    const RegexMatch& last = matches.back();
    // In "x = 1\n\ndef run():" the first line feed is at 5, so the match must start at 6, the
    // blank line, and not at 7 where "def" stands. The name "run" is still reported at 11.
    EXPECT_EQ(last.Index(), c.text.find('\n') + 1) << PatternName(c.pattern);
    std::optional<common::RegexGroup> name = FirstValueGroup(last);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->value, c.name);
    EXPECT_EQ(name->index, c.text.rfind(c.name)) << PatternName(c.pattern);
  }
}

// Where the first form of the Java override pattern matched, the present one
// matches the same; where it missed an LF file, the present one finds what
// the first form finds once a space stands before each line feed.
TEST(CodePatternsTest, JavaOverrideKeepsTheMatchesOfItsFirstForm) {
  // Here "\s+" must take at least one character before "\r?\n" can match. A lone "\n" after
  // @Override therefore fails, while " \n" and "\r\n" succeed, the latter because "\s+" takes the
  // carriage return.
  Regex first_form(R"(@Override\s+(?:\r?\n\s*)+(?:public|private|protected|static|\s)*)"
                   R"([A-Za-z_][A-Za-z0-9_<>,\[\]]*\s+([A-Za-z_][A-Za-z0-9_]*)\s*\()",
                   common::RegexOptions::Multiline);
  const Regex& present = GetPattern(CodePattern::kJavaOverride);
  const char* heads[] = {" \n",         "\n",     "\r\n",        "  \r\n",
                         " \r\n\r\n  ", "\n\n\t", "\t\r\n \r\n", "\n \n"};
  const char* bodies[] = {"public void run() {",
                          "protected static List<String> names(",
                          "int size (",
                          "@Ann\n void x()",
                          "x;",
                          "public\nstatic\nvoid y(",
                          "String[] arr()"};
  int compared = 0;
  for (const char* head : heads) {
    for (const char* body : bodies) {
      // Two spaces follow the head, so the body is always indented and a head that ends in a line
      // feed does not touch it.
      std::string text = std::string("class A {\n  @Override") + head + "  " + body + "\n}";
      nlohmann::json before = MatchesAsJson(first_form, text);
      nlohmann::json now = MatchesAsJson(present, text);
      // Where the first form matches, the comparison covers all offsets and groups, not just the
      // names.
      if (!before.empty()) {
        EXPECT_EQ(now, before) << text;
        ++compared;
        continue;
      }
      std::string spaced;
      // The space before every line feed gives "\s+" something to take, so the first form can now
      // match "@Override \n".
      for (char c : text) spaced += c == '\n' ? std::string(" \n") : std::string(1, c);
      std::vector<std::string> expected;
      for (const RegexMatch& m : first_form.Matches(spaced))
        expected.emplace_back(m.Group(1).value);
      std::vector<std::string> found;
      // The inserted spaces shift the offsets, so this branch compares only the captured method
      // names.
      for (const RegexMatch& m : present.Matches(text)) found.emplace_back(m.Group(1).value);
      EXPECT_EQ(found, expected) << text;
    }
  }
  // Guards the strict branch against never running. Of the 56 pairs, the first form matches 35:
  // seven heads, all but the lone "\n", times the five bodies that hold a plain method.
  EXPECT_GT(compared, 20);
}

TEST(CodePatternsTest, FirstValueGroupSkipsAbsentEmptyAndBlankGroups) {
  Regex regex(R"((x)?(\s*)()(\w+)?)");
  // Over "  ab" group 1 takes no part, group 2 holds two spaces, group 3 is empty and group 4
  // holds "ab" at offset 2, so three kinds of unusable group come before the answer.
  std::optional<RegexMatch> m = regex.MatchFirst("  ab");
  ASSERT_TRUE(m);
  ASSERT_TRUE(FirstValueGroup(*m));
  EXPECT_EQ(FirstValueGroup(*m)->value, "ab");
  EXPECT_EQ(FirstValueGroup(*m)->index, 2u);
  // Here group 4 takes no part either, so nothing usable remains and the result is empty although
  // the regex matched.
  EXPECT_FALSE(FirstValueGroup(*regex.MatchFirst("  ")));
  EXPECT_FALSE(FirstValueGroup(*Regex("a").MatchFirst("a"))) << "no groups at all";
}

TEST(CodePatternsTest, KeywordsAreOrdinalAndCaseSensitive) {
  const char* keywords[] = {
      "abstract",   "and",      "as",      "async",     "await",     "base",      "break",
      "case",       "catch",    "class",   "const",     "continue",  "def",       "default",
      "delegate",   "do",       "else",    "enum",      "extends",   "false",     "finally",
      "for",        "foreach",  "from",    "func",      "function",  "if",        "impl",
      "implements", "import",   "in",      "interface", "let",       "namespace", "new",
      "null",       "override", "package", "private",   "protected", "public",    "return",
      "static",     "struct",   "switch",  "this",      "throw",     "trait",     "true",
      "try",        "type",     "using",   "var",       "virtual",   "void",      "while",
      "yield"};
  // Pins the size of the list, so that a word dropped from it by accident is noticed.
  ASSERT_EQ(std::size(keywords), 57u);
  for (const char* word : keywords) EXPECT_TRUE(IsKeyword(word)) << word;
  // Near misses: a keyword in other case, keywords with something added, single letters, the empty
  // string, and a non-ASCII character whose bytes are negative where char is signed.
  for (const char* word : {"Class", "print", "self", "", "yields", "fn", "return_", "a", "i", "z",
                           "_if", "ifx", "zz", "\xc3\xa9"}) {
    EXPECT_FALSE(IsKeyword(word)) << word;
  }
}

}  // namespace
}  // namespace drov::infrastructure::code_intelligence

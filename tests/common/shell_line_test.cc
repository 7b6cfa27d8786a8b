#include "common/shell_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace drov::common {
namespace {

// A line as a short text: each command's operator and its words between
// brackets (separated by "|"), its redirections after them, then the
// trailing operator and "opaque" where they apply.
std::string Describe(const ShellLine& line) {
  auto shown = [](std::string op) { return op == "\n" ? std::string("\\n") : op; };
  std::string out;
  for (const ShellCommand& command : line.commands) {
    if (!out.empty()) out += ' ';
    if (!command.joined_by.empty()) out += shown(command.joined_by) + ' ';
    out += '[';
    for (std::size_t i = 0; i < command.words.size(); ++i) out += (i ? "|" : "") + command.words[i].text;
    for (const ShellRedirection& r : command.redirections) {
      out += ' ' + (r.fd ? std::to_string(*r.fd) : std::string()) + r.op + r.target.text;
    }
    out += ']';
  }
  if (!line.trailing.empty()) out += ' ' + shown(line.trailing);
  if (line.opaque) out += " opaque";
  return out;
}

TEST(ShellLineTest, SplitsIntoSimpleCommandsAtTheShellsOperators) {
  struct Case {
    std::string line;
    std::string read;
  };
  const std::vector<Case> cases = {
      {"git status", "[git|status]"},
      {"  git   status\t-s ", "[git|status|-s]"},
      {"git status && git diff", "[git|status] && [git|diff]"},
      {"git status&&git diff", "[git|status] && [git|diff]"},
      {"a | b || c; d", "[a] | [b] || [c] ; [d]"},
      {"a |& b", "[a] |& [b]"},
      {"a & b", "[a] & [b]"},
      {"ls;", "[ls] ;"},
      {"sleep 5 &", "[sleep|5] &"},
      {"a\nb", "[a] \\n [b]"},
      {"a &&\n  b", "[a] && [b]"},
      {"\n\nls\n", "[ls] \\n"},
      // Operators inside quotes or escaped are text.
      {"echo \"a && b\" && ls", "[echo|a && b] && [ls]"},
      {"echo 'a;b' a\\;b", "[echo|a;b|a;b]"},
      {"find . -exec rm {} \\;", "[find|.|-exec|rm|{}|;]"},
      // A comment runs to the end of its line; `#` inside a word is text.
      {"git status # && rm -rf /", "[git|status]"},
      {"echo a#b", "[echo|a#b]"},
      {"ls # one\nls", "[ls] \\n [ls]"},
      // Redirections, with and without a descriptor, spaced or not.
      {"make 2>&1", "[make 2>&1]"},
      {"ls >/dev/null 2> /dev/null", "[ls >/dev/null 2>/dev/null]"},
      {"cat < in >> out", "[cat <in >>out]"},
      {"ls &> all", "[ls &>all]"},
      {"echo 2 > x", "[echo|2 >x]"},
      {"grep x <<< 'text'", "[grep|x <<<text]"},
      {"> out", "[ >out]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(ParseShellLine(c.line)), c.read) << "line: [" << c.line << "]";
  }
}

TEST(ShellLineTest, WhatItDoesNotFollowMakesTheLineOpaque) {
  for (const char* line : {
           "echo $(id)",
           "echo `id`",
           "echo \"$(id)\"",
           "echo \"`id`\"",
           "x=$(id) ls",
           "echo $((1 + 2))",
           "ls $[1]",
           "ls \"$[1 + 2]\"",
           "cat <<EOF",
           "cat <<-EOF",
           "diff <(a) <(b)",
           "tee >(cat)",
           "(cd x; ls)",
           "{ ls; }",
           "if true; then ls; fi",
           "for f in a; do ls; done",
           "while true; do :; done",
           "! ls",
           "time ls",
           "[[ -f x ]]",
           "case x in a) ls ;; esac",
           "ls &&",
           "ls ||",
           "ls |",
           "&& ls",
           "; ls",
           "ls ;; ls",
           "echo 'open",
           "echo \"open",
           "echo trailing\\",
           "echo ${unclosed",
           "ls 99999>x",
           "ls >",
       }) {
    EXPECT_TRUE(ParseShellLine(line).opaque) << line;
  }
  // Quoted, a reserved word is an ordinary word.
  EXPECT_FALSE(ParseShellLine("\"if\" x").opaque);
  EXPECT_FALSE(ParseShellLine("echo if then").opaque);
}

TEST(ShellLineTest, MarksWordsWhoseValueTheShellWouldChange) {
  struct Case {
    std::string word;
    bool expands, pattern, braces, tilde, quoted;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"plain", false, false, false, false, false, "plain"},
      {"$HOME", true, false, false, false, false, "$HOME"},
      {"${HOME}/x", true, false, false, false, false, "${HOME}/x"},
      {"a$1", true, false, false, false, false, "a$1"},
      {"\"$HOME\"", true, false, false, false, true, "$HOME"},
      {"'$HOME'", false, false, false, false, true, "$HOME"},
      {"\\$HOME", false, false, false, false, true, "$HOME"},
      {"$", false, false, false, false, false, "$"},
      {"a$'\\n'", true, false, false, false, true, "a$'\\n'"},
      {"*.c", false, true, false, false, false, "*.c"},
      {"src/?", false, true, false, false, false, "src/?"},
      {"[ab]", false, true, false, false, false, "[ab]"},
      {"'*.c'", false, false, false, false, true, "*.c"},
      {"\\*", false, false, false, false, true, "*"},
      {"{a,b}", false, false, true, false, false, "{a,b}"},
      {"~", false, false, false, true, false, "~"},
      {"~/x", false, false, false, true, false, "~/x"},
      {"--dir=~/x", false, false, false, true, false, "--dir=~/x"},
      {"a:~/x", false, false, false, true, false, "a:~/x"},
      {"a~b", false, false, false, false, false, "a~b"},
      {"HEAD~1", false, false, false, false, false, "HEAD~1"},
      {"'~'", false, false, false, false, true, "~"},
  };
  for (const Case& c : cases) {
    const ShellLine line = ParseShellLine("cmd " + c.word);
    ASSERT_EQ(line.commands.size(), 1u) << c.word;
    ASSERT_EQ(line.commands[0].words.size(), 2u) << c.word;
    const ShellWord& word = line.commands[0].words[1];
    EXPECT_EQ(word.expands, c.expands) << c.word;
    EXPECT_EQ(word.pattern, c.pattern) << c.word;
    EXPECT_EQ(word.braces, c.braces) << c.word;
    EXPECT_EQ(word.tilde, c.tilde) << c.word;
    EXPECT_EQ(word.quoted, c.quoted) << c.word;
    EXPECT_EQ(word.text, c.text) << c.word;
  }
}

TEST(ShellLineTest, LeadingAssignmentsAreNoProgram) {
  struct Case {
    std::string line;
    std::size_t program;
  };
  for (const Case& c : std::vector<Case>{{"make", 0},
                                          {"FOO=1 make", 1},
                                          {"A=1 B+=2 git status", 2},
                                          {"make FOO=1", 0},
                                          {"\"FOO\"=1 make", 0},
                                          {"1A=x make", 0},
                                          {"FOO=1", 1}}) {
    const ShellLine line = ParseShellLine(c.line);
    ASSERT_EQ(line.commands.size(), 1u) << c.line;
    EXPECT_EQ(line.commands[0].ProgramIndex(), c.program) << c.line;
  }
  // After an assignment a reserved word is still not the program's name.
  EXPECT_TRUE(ParseShellLine("A=1 if x").opaque);
}

TEST(ShellLineTest, CommandsKnowTheirSpanInTheLine) {
  const std::string line = "  git status 2>&1  &&  ls -la ";
  const ShellLine parsed = ParseShellLine(line);
  ASSERT_EQ(parsed.commands.size(), 2u);
  const auto text = [&](const ShellCommand& c) { return line.substr(c.begin, c.end - c.begin); };
  EXPECT_EQ(text(parsed.commands[0]), "git status 2>&1");
  EXPECT_EQ(text(parsed.commands[1]), "ls -la");
}

TEST(ShellLineTest, SegmentsGroupPipelinesBetweenTheOtherOperators) {
  const std::string line = "git log | head -5 && ls;  cat a | wc -l | sort ";
  const ShellLine parsed = ParseShellLine(line);
  std::vector<std::string> texts;
  std::vector<std::size_t> firsts;
  for (const ShellSegment& segment : parsed.Segments()) {
    texts.push_back(line.substr(segment.begin, segment.end - segment.begin));
    firsts.push_back(segment.first);
    EXPECT_EQ(parsed.commands[segment.first + segment.count - 1].end, segment.end);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"git log | head -5", "ls", "cat a | wc -l | sort"}));
  EXPECT_EQ(firsts, (std::vector<std::size_t>{0, 2, 3}));
  EXPECT_TRUE(ParseShellLine("").Segments().empty());
}

TEST(ShellLineTest, SingleCommandWordsReadOnePlainCommandLikeAPosixShell) {
  using Words = std::vector<std::string>;
  struct Case {
    std::string line;
    std::optional<Words> words;
  };
  const std::vector<Case> cases = {
      {"drov hook", Words{"drov", "hook"}},
      {"  drov\thook  --agent codex ", Words{"drov", "hook", "--agent", "codex"}},
      {"'/opt/my tools/drov' hook", Words{"/opt/my tools/drov", "hook"}},
      {"'/it'\"'\"'s/drov' hook", Words{"/it's/drov", "hook"}},
      {R"("/a \"b\" \$x \\ \q/drov" hook)", Words{R"(/a "b" $x \ \q/drov)", "hook"}},
      {R"(/opt/we\ ird/drov hook)", Words{"/opt/we ird/drov", "hook"}},
      {"a\\\nb c", Words{"ab", "c"}},
      {"'' x", Words{"", "x"}},
      {"ab'cd'\"ef\"", Words{"abcdef"}},
      {"", std::nullopt},
      {"drov hook;rm", std::nullopt},
      {"drov hook > log", std::nullopt},
      {"'open", std::nullopt},
      {"\"open", std::nullopt},
      {"trailing\\", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseShellLine(c.line).SingleCommandWords(), c.words) << c.line;
  }
}

}  // namespace
}  // namespace drov::common

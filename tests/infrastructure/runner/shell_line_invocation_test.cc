#include "infrastructure/runner/shell_line_invocation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "infrastructure/runner/shell_interpreter.h"
#include "test_support.h"

namespace drov::infrastructure::runner {
namespace {

using Words = std::vector<std::string>;

/// The words bash itself makes of a line: it runs the argument printer with
/// the line's words as arguments.
Words WordsOfBash(const std::string& line) {
  testing::RunSpec spec;
  spec.argv = {"bash", "--norc", "--noprofile", "-c",
               std::string("'") + DROV_ARGV_PRINTER + "' " + line};
  spec.env["BASH_ENV"] = std::nullopt;
  const testing::ProcessRun run = testing::RunProcess(spec);
  EXPECT_EQ(run.err, "") << line;
  Words words;
  std::size_t start = 0;
  for (std::size_t i = 0; i < run.out.size(); ++i) {
    if (run.out[i] == '\0') {
      words.push_back(run.out.substr(start, i - start));
      start = i + 1;
    }
  }
  return words;
}

/// The program and its arguments of a direct invocation.
Words DirectWords(const ShellLineInvocation& run) {
  Words words{run.invocation.executable};
  words.insert(words.end(), run.invocation.arguments.begin(), run.invocation.arguments.end());
  return words;
}

TEST(ShellLineInvocationTest, APlainLineRunsItsProgramWithTheWordsBashWouldBuild) {
  struct Case {
    std::string line;
    Words words;
  };
  const std::vector<Case> cases = {
      {"git status", {"git", "status"}},
      {"git log --format=\"%h %s\"", {"git", "log", "--format=%h %s"}},
      {"a\"b\"'c'd \"e\"'f'", {"abcd", "ef"}},
      {"x \"\" '' y", {"x", "", "", "y"}},
      {"a\tb  \t c", {"a", "b", "c"}},
      {"p \"a\tb\" 'c  d'", {"p", "a\tb", "c  d"}},
      {"\u00e9ch\u03bf \"\u00fc \U0001F600\" \\\u00e9",
       {"\u00e9ch\u03bf", "\u00fc \U0001F600", "\u00e9"}},
      {"say \"q\\\"q\" \"back\\\\slash\" \"keep\\n\" \"\\$HOME\" \"\\`x\\`\"",
       {"say", "q\"q", "back\\slash", "keep\\n", "$HOME", "`x`"}},
      {"a\\*b \\?x c\\\\d", {"a*b", "?x", "c\\d"}},
      {"'a \"b\" c' \"it's\"", {"a \"b\" c", "it's"}},
      {"cmd x='1 2' --opt=\"v w\"", {"cmd", "x=1 2", "--opt=v w"}},
      // Where a looser reading would have needed the shell: bash reads these
      // as plain words too.
      {"echo a\\ b", {"echo", "a b"}},
      {"echo e\\\"f", {"echo", "e\"f"}},
      {"echo a\u00a0b", {"echo", "a\u00a0b"}},
      {"make # build it", {"make"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<ShellLineInvocation> run = CreateShellLineInvocation(c.line);
    ASSERT_TRUE(run);
    EXPECT_FALSE(run->invocation.run_through_shell);
    EXPECT_EQ(DirectWords(*run), c.words);
    EXPECT_EQ(run->first_word, c.words.front());
    EXPECT_EQ(run->invocation.original_command, c.line);
    // The oracle: bash builds the same words from the same line.
    EXPECT_EQ(WordsOfBash(c.line), c.words);
  }
}

TEST(ShellLineInvocationTest, HowEachLineRuns) {
  enum Mode { kDirect, kProgramThroughShell, kShell };
  struct Case {
    const char* line;
    Mode mode;
  };
  const Case cases[] = {
      // One plain program call.
      {"git status", kDirect},
      {"ls -la /tmp", kDirect},
      {"grep -n 'x*[a]?' file", kDirect},  // quoted glob characters are literal
      {"echo \\*.log", kDirect},
      {"npm test -- --watch=false", kDirect},
      {"env FOO=1 make", kDirect},  // an assignment, but not leading
      {"echo a=b", kDirect},
      {"git commit -m \"cost \\$5\"", kDirect},
      {"echo a#b x~y", kDirect},  // neither starts a word
      {"printf 'a b'\t'c'", kDirect},
      // One program whose words the shell expands.
      {"ls *.log", kProgramThroughShell},
      {"cat file?.txt", kProgramThroughShell},
      {"ls [ab].txt", kProgramThroughShell},
      {"ls ~/src", kProgramThroughShell},
      {"echo {a,b}", kProgramThroughShell},
      {"echo $HOME", kProgramThroughShell},
      {"echo \"$HOME\"", kProgramThroughShell},
      // Operators, pipes, redirections, substitutions.
      {"a && b", kShell},
      {"a || b", kShell},
      {"a; b", kShell},
      {"git status;", kShell},
      {"git log | head", kShell},
      {"make > out.txt", kShell},
      {"make 2>&1", kShell},
      {"sleep 5 &", kShell},
      {"echo `pwd`", kShell},
      {"echo \"`pwd`\"", kShell},
      {"ls $[1]", kShell},
      {"ls $((1))", kShell},
      // Shell syntax.
      {"FOO=1 make", kShell},
      {"_x1=2", kShell},
      {"(cd src)", kShell},
      {"printf a\nprintf b", kShell},
      {"echo \"open", kShell},
      {"echo 'it\\'s'", kShell},
      {"# only a comment", kShell},
      {"$HOME/bin/tool", kShell},
      // Builtins and reserved words.
      {"cd src", kShell},
      {"\"cd\" src", kShell},
      {"exit 1", kShell},
      {"export A=1", kShell},
      {"source env.sh", kShell},
      {". ./env.sh", kShell},
      {"if true", kShell},
      {"! false", kShell},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<ShellLineInvocation> run = CreateShellLineInvocation(c.line);
    ASSERT_TRUE(run);
    const bool shell = run->invocation.executable == ShellInterpreter() &&
                       run->invocation.arguments == Words{"-c", c.line};
    const Mode mode = shell                               ? kShell
                      : run->invocation.run_through_shell ? kProgramThroughShell
                                                          : kDirect;
    EXPECT_EQ(mode, c.mode);
  }
}

TEST(ShellLineInvocationTest, TheFirstWordChoosesTheTimeOutAlsoForAShellLine) {
  for (const auto& [line, first] : std::vector<std::pair<std::string, std::string>>{
           {"npm test && npm run build", "npm"},
           {"'pnpm' i | tee log", "pnpm"},
           {"FOO=1 yarn", "FOO=1"},
           {"echo $(id)", ""},
       }) {
    const std::optional<ShellLineInvocation> run = CreateShellLineInvocation(line);
    ASSERT_TRUE(run) << line;
    EXPECT_EQ(run->first_word, first) << line;
  }
  for (const char* blank : {"", "   ", "\t\n"})
    EXPECT_FALSE(CreateShellLineInvocation(blank)) << blank;
}

}  // namespace
}  // namespace drov::infrastructure::runner

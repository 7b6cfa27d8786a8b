#include <gtest/gtest.h>

#include "cli/command_line/command.h"
#include "cli/command_line/help.h"
#include "cli/command_line/parser.h"

namespace drov::cli {
namespace {

// A small tree with the shapes the real one uses: root options (one value,
// greedy words, an int that the run commands declare too), a pass-through
// tool command, a command with a required argument and a flag, and a group
// without an action.
Command SampleTree() {
  Command root("drov", "root");
  root.AddOption({{"-c"}, "run", "command", OptionArity::kOne});
  root.AddOption({{"-t"}, "raw", "args", OptionArity::kRest});
  Option timeout{{"--timeout-ms"}, "timeout", "milliseconds", OptionArity::kOne};
  timeout.int32_value = true;
  root.AddOption(timeout);
  Command git("git", "git");
  git.AddArgument({"args", "words", 0, 100000}).SetPassThrough(true);
  git.AddOption(timeout);
  git.SetAction([](const ParseResult&, InvocationContext&) { return 0; });
  root.AddSubcommand(git);
  Command rewrite("rewrite", "rewrite");
  rewrite.AddArgument({"command", "line", 1, 1});
  rewrite.AddOption({{"--json"}, "json", "", OptionArity::kFlag});
  rewrite.AddOption(timeout);
  rewrite.SetAction([](const ParseResult&, InvocationContext&) { return 0; });
  root.AddSubcommand(rewrite);
  Command config("config", "config");
  Command show("show", "show");
  show.SetAction([](const ParseResult&, InvocationContext&) { return 0; });
  config.AddSubcommand(show);
  root.AddSubcommand(config);
  root.SetAction([](const ParseResult&, InvocationContext&) { return 0; });
  return root;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += "[" + s + "]";
  return out;
}

TEST(CommandLineParseTest, SelectsCommandsAndCollectsValues) {
  struct Case {
    std::vector<std::string> tokens;
    std::string command;
    std::string option;  // option name whose values are checked
    std::string values;  // Joined option values, or of "args"/"command" argument
    bool errors;
  };
  const Case cases[] = {
      {{"-c", "git status"}, "drov", "-c", "[git status]", false},
      {{"-t", "ls", "-la", "x"}, "drov", "-t", "[ls][-la][x]", false},
      {{"-t", "sh", "-c", "x", "--timeout-ms", "5"}, "drov", "-t", "[sh][-c][x][--timeout-ms][5]", false},
      {{"--timeout-ms", "5", "-t", "ls"}, "drov", "--timeout-ms", "[5]", false},
      {{"git", "log", "-3", "--oneline", "--", "f"}, "git", "args", "[log][-3][--oneline][--][f]", false},
      {{"git", "status", "--help"}, "git", "args", "[status][--help]", false},
      {{"git", "status", "--timeout-ms", "9"}, "git", "args", "[status][--timeout-ms][9]", false},
      // Drov's right after the tool's name, the tool's once its words began.
      {{"git", "--timeout-ms", "9", "status"}, "git", "--timeout-ms", "[9]", false},
      {{"git", "--timeout-ms", "9", "status"}, "git", "args", "[status]", false},
      {{"git", "--timeout-ms=9", "log", "--timeout-ms", "1"}, "git", "args", "[log][--timeout-ms][1]", false},
      {{"git", "--timeout-ms", "x", "log"}, "git", "--timeout-ms", "[x]", true},
      {{"git", "--", "--timeout-ms", "9"}, "git", "args", "[--][--timeout-ms][9]", false},
      {{"--timeout-ms", "9", "git", "status"}, "git", "--timeout-ms", "[9]", false},
      {{"git", "log", "--", "--timeout-ms", "9"}, "git", "args", "[log][--][--timeout-ms][9]", false},
      {{"rewrite", "--timeout-ms", "9", "ls"}, "rewrite", "--timeout-ms", "[9]", false},
      // Where nothing runs, there is no time-out to take.
      {{"config", "show", "--timeout-ms", "9"}, "show", "", "", true},
      {{"config", "--timeout-ms", "9", "show"}, "show", "", "", true},
      {{"rewrite", "ls | wc", "--json"}, "rewrite", "command", "[ls | wc]", false},
      {{"rewrite", "--json"}, "rewrite", "command", "", true},
      {{"rewrite", "a", "b"}, "rewrite", "command", "[a]", true},
      {{"--timeout-ms", "abc", "-c", "x"}, "drov", "--timeout-ms", "[abc]", true},
      {{"--timeout-ms", "-5", "-c", "x"}, "drov", "--timeout-ms", "[-5]", false},
      {{"--timeout-ms=1500", "-c", "x"}, "drov", "--timeout-ms", "[1500]", false},
      {{"-c"}, "drov", "-c", "", true},
      {{"config"}, "config", "", "", true},
      {{"config", "show"}, "show", "", "", false},
      {{"confg"}, "drov", "", "", true},
  };
  Command root = SampleTree();
  for (const auto& c : cases) {
    ParseOutcome outcome = Parse(root, c.tokens);
    SCOPED_TRACE(Joined(c.tokens));
    EXPECT_EQ(outcome.command().name(), c.command);
    EXPECT_EQ(outcome.has_errors, c.errors);
    if (c.option.empty()) continue;
    auto values = c.option[0] == '-' ? outcome.result.Values(c.option)
                                     : outcome.result.Arguments(c.option);
    EXPECT_EQ(Joined(values), c.values);
  }
}

TEST(CommandLineParseTest, HelpAndVersionRequests) {
  Command root = SampleTree();
  EXPECT_TRUE(Parse(root, {"-?"}).help_requested);
  EXPECT_TRUE(Parse(root, {"rewrite", "-h"}).help_requested);
  EXPECT_TRUE(Parse(root, {"git", "--help"}).help_requested);
  EXPECT_FALSE(Parse(root, {"git", "log", "-h"}).help_requested);
  EXPECT_TRUE(Parse(root, {"--version"}).version_requested);
}

// The error first, then one line of suggestions: only the first word not
// understood is flagged, an option is offered options and a word commands.
TEST(CommandLineParseTest, TheFirstUnknownTokenIsReportedThenOneSuggestionLine) {
  struct Case {
    std::vector<std::string> tokens;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{"confg"}, {"Unrecognized command or argument 'confg'.", "Did you mean 'config'?"}},
      {{"confg", "show"}, {"Unrecognized command or argument 'confg'.", "Did you mean 'config'?"}},
      {{"--verison"}, {"Unrecognized command or argument '--verison'.", "Did you mean '--version'?"}},
      {{"rewrite", "x", "--jsn"}, {"Unrecognized command or argument '--jsn'.", "Did you mean '--json'?"}},
      {{"config", "shwo"}, {"Unrecognized command or argument 'shwo'.", "Did you mean 'show'?"}},
      {{"config", "zzzzzz"}, {"Unrecognized command or argument 'zzzzzz'."}},
      {{"config", "show", "--help", "x"}, {"Unrecognized command or argument 'x'."}},
  };
  Command root = SampleTree();
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.tokens));
    ParseOutcome outcome = Parse(root, c.tokens);
    EXPECT_TRUE(outcome.has_errors);
    EXPECT_TRUE(outcome.unrecognized);
    EXPECT_EQ(outcome.error_lines, c.lines);
  }
  // A mistake of another kind is not a typo.
  EXPECT_FALSE(Parse(root, {"config"}).unrecognized);
}

TEST(CommandLineParseTest, SuggestionsAreClosestFirstAndAtMostThree) {
  EXPECT_EQ(SuggestTypoCorrections("gti", {"git", "config", "trust"}),
            (std::vector<std::string>{"git"}));
  EXPECT_EQ(SuggestTypoCorrections("--jsn", {"--json", "-c"}), (std::vector<std::string>{"--json"}));
  EXPECT_TRUE(SuggestTypoCorrections("zzzzzz", {"git", "config"}).empty());
  EXPECT_EQ(SuggestTypoCorrections("sx", {"sa", "sb", "sc", "sd"}).size(), 3u);
  // Only the nearest: doctor is one edit away, docker two.
  EXPECT_EQ(SuggestTypoCorrections("doctr", {"doctor", "docker"}), (std::vector<std::string>{"doctor"}));
  // Every other letter is one edit from a one-letter option: none is offered.
  EXPECT_TRUE(SuggestTypoCorrections("-V", {"-c", "-t", "--timeout-ms", "version"}).empty());
}

// A command shaped like `serve`: a Boolean flag that may carry its value and
// a repeatable option taking any number of values.
Command ListTree() {
  Command root("drov", "root");
  Command serve("serve", "serve");
  serve.AddOption({{"--read-only"}, "ro", "", OptionArity::kOptionalBool});
  serve.AddOption({{"--tool"}, "tools", "tool", OptionArity::kMany});
  serve.SetAction([](const ParseResult&, InvocationContext&) { return 0; });
  root.AddSubcommand(serve);
  return root;
}

TEST(CommandLineParseTest, OptionalBooleanAndManyValuedOptions) {
  struct Case {
    std::vector<std::string> tokens;
    bool has_tool;
    std::string tools;
    bool read_only;
    bool errors;
  };
  const Case cases[] = {
      {{"serve"}, false, "", false, false},
      {{"serve", "--tool"}, true, "", false, false},
      {{"serve", "--tool", "a", "b"}, true, "[a][b]", false, false},
      {{"serve", "--tool", "a", "--tool", "b"}, true, "[a][b]", false, false},
      {{"serve", "--tool", "a", "--read-only", "--tool"}, true, "[a]", true, false},
      {{"serve", "--tool=a", "--tool", "b", "a"}, true, "[a][b][a]", false, false},
      {{"serve", "--read-only", "--tool", "x"}, true, "[x]", true, false},
      {{"serve", "--read-only", "false"}, false, "", false, false},
      {{"serve", "--read-only", "TRUE"}, false, "", true, false},
      {{"serve", "--read-only=false"}, false, "", false, false},
      {{"serve", "--read-only=maybe"}, false, "", false, true},
      {{"serve", "--read-only", "maybe"}, false, "", true, true},
      {{"serve", "--tool", "a", "--", "b"}, true, "[a]", false, true},
  };
  Command root = ListTree();
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.tokens));
    ParseOutcome outcome = Parse(root, c.tokens);
    EXPECT_EQ(outcome.has_errors, c.errors);
    EXPECT_EQ(outcome.result.Has("--tool"), c.has_tool);
    EXPECT_EQ(Joined(outcome.result.Values("--tool")), c.tools);
    EXPECT_EQ(outcome.result.Flag("--read-only"), c.read_only);
  }
}

TEST(CommandLineHelpTest, ListsSubcommandsInOrderAndOnlyTheCommandsOwnOptions) {
  Command root = SampleTree();
  std::string help = RenderHelp({&root});
  auto git = help.find("\n  git ");
  auto rewrite = help.find("\n  rewrite ");
  auto config = help.find("\n  config ");
  ASSERT_NE(git, std::string::npos);
  EXPECT_LT(git, rewrite);
  EXPECT_LT(rewrite, config);
  EXPECT_NE(help.find("--version"), std::string::npos);

  const Command* sub = root.FindSubcommand("rewrite");
  std::string sub_help = RenderHelp({&root, sub});
  EXPECT_NE(sub_help.find("--timeout-ms <milliseconds>"), std::string::npos);
  EXPECT_NE(sub_help.find("<command>"), std::string::npos);
  EXPECT_EQ(sub_help.find("-c <command>"), std::string::npos);

  const Command* config_command = root.FindSubcommand("config");
  EXPECT_EQ(RenderHelp({&root, config_command}).find("--timeout-ms"), std::string::npos);
}

}  // namespace
}  // namespace drov::cli

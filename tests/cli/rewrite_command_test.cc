/*
 * Starts the real drov binary for each line and judges only what a caller can see: the printed
 * command, standard error and the exit code. Exit code 0 means the printed line differs from the
 * input, while 1 covers both a line handed back unchanged and a failure, so the tests tell those
 * apart by the output and standard error. Configuration written to the sandbox's home stays in
 * force for later runs of the same test, whereas variables passed to one run do not carry over.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

// POSIX leaves this declaration to the program; Rewrite walks the array up to its closing null
// pointer.
extern char** environ;

namespace drov::testing {
namespace {

namespace fs = std::filesystem;

/// `drov rewrite` in a sandbox: HOME, the data directory and the working
/// directory inside one temporary directory, and no DROV_ variable of the
/// test's own environment.
class RewriteCommandTest : public ::testing::Test {
 protected:
  RewriteCommandTest() {
    fs::create_directories(temp_.path() / "home");
    fs::create_directories(temp_.path() / "work");
  }

  // A second call within a test replaces the first configuration, since every Rewrite starts a new
  // process.
  void WriteUserConfig(const std::string& json) const {
    temp_.Write("home/.drov/config.json", json);
  }

  // The order of the env writes matters: inherited DROV_ names are unset first, then the sandbox's
  // paths are set, and `vars` comes last so that a test can override either.
  ProcessRun Rewrite(std::vector<std::string> args, std::map<std::string, std::string> vars = {},
                     std::optional<std::string> stdin_text = std::nullopt) const {
    RunSpec spec;
    if (stdin_text) spec.stdin_text = *stdin_text;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string name = std::string(*e).substr(0, std::string(*e).find('='));
      std::string head = name.substr(0, 5);
      // Compares without regard to case, so `drov_enabled` is unset too, under its own spelling; a
      // name shorter than five characters can't match.
      for (char& c : head) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      if (head == "DROV_") spec.env[name] = std::nullopt;
    }
    spec.env["HOME"] = (temp_.path() / "home").string();
    spec.env["DROV_STORAGE_PATH"] = (temp_.path() / "data").string();
    for (const auto& [name, value] : vars) spec.env[name] = value;
    spec.cwd = temp_.path() / "work";
    args.insert(args.begin(), "rewrite");
    return RunDrov(std::move(args), std::move(spec));
  }

  TempDir temp_;
};

TEST_F(RewriteCommandTest, PrintsTheCommandToRunAndTellsTheOutcomeByExitCode) {
  struct Case {
    std::string line;
    std::string out;
    int exit_code;
  };
  // Inside the wrapper's single quotes each single quote is written as '\'', which closes the
  // string, adds an escaped quote and opens it again: 'a b' becomes '\''a b'\''.
  for (const Case& c : std::vector<Case>{
           {"git status", "drov git status\n", 0},
           {"npm test", "drov -c 'npm test'\n", 0},
           {"grep 'a b' \"it's\"", "drov -c 'grep '\\''a b'\\'' \"it'\\''s\"'\n", 0},
           {"git status && make", "drov git status && drov -c 'make'\n", 0},
           // Only what no check of an agent could stop is wrapped.
           {"npm install", "npm install\n", 1},
           {"cd src && make", "cd src && make\n", 1},
           {"grep '$(id)' \"it's\"", "grep '$(id)' \"it's\"\n", 1},
           {"rm -rf build", "rm -rf build\n", 1},
           {"cat ../notes.txt", "cat ../notes.txt\n", 1},
           {"vim notes.txt", "vim notes.txt\n", 1},
           {"ls | wc -l", "ls | wc -l\n", 1},
           {"drov git status", "drov git status\n", 1},
       }) {
    const ProcessRun run = Rewrite({c.line});
    EXPECT_EQ(run.out, c.out) << c.line;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.line;
    // Checked for exit code 1 as well: a line passed through is no error and prints no message.
    EXPECT_EQ(run.err, "") << c.line;
  }
}

TEST_F(RewriteCommandTest, JsonPrintsOneObjectAndKeepsTheExitCode) {
  struct Case {
    std::string line;
    std::string outcome;
    std::string command;
    int exit_code;
  };
  for (const Case& c : std::vector<Case>{
           {"git status", "Rewritten", "drov git status", 0},
           {"ls -la", "GenericWrapper", "drov -c 'ls -la'", 0},
           {"ls | wc -l", "Passthrough", "ls | wc -l", 1},
           {"grep \"hello <b> & 'x'\"", "GenericWrapper",
            "drov -c 'grep \"hello <b> & '\\''x'\\''\"'", 0},
           {"grep \"héllo\"", "Passthrough", "grep \"héllo\"", 1},
       }) {
    const ProcessRun run = Rewrite({c.line, "--json"});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.line;
    ASSERT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line: " << run.out;
    // ordered_json keeps the keys as printed; plain json would sort them and hide a changed order.
    const auto json = nlohmann::ordered_json::parse(run.out);
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"input", "outcome", "command"}));
    EXPECT_EQ(json["input"], c.line);
    EXPECT_EQ(json["outcome"], c.outcome);
    EXPECT_EQ(json["command"], c.command);
  }
}

TEST_F(RewriteCommandTest, DisabledDrovPassesEveryLine) {
  ProcessRun run = Rewrite({"git status"}, {{"DROV_ENABLED", "false"}});
  EXPECT_EQ(run.out, "git status\n");
  EXPECT_EQ(run.exit_code, 1);

  WriteUserConfig(R"({"enabled": false})");
  run = Rewrite({"npm test", "--json"});
  // Compared as raw text, which also pins the spacing that parsing would ignore.
  EXPECT_EQ(run.out, R"({"input":"npm test","outcome":"Passthrough","command":"npm test"})"
                     "\n");
  EXPECT_EQ(run.exit_code, 1);
}

TEST_F(RewriteCommandTest, UserConfigurationExcludesCommandsAndSwitchesTheWrapperOff) {
  // The upper-case entry must still exclude `git`.
  WriteUserConfig(R"({"exclude_commands": ["GIT", "make"]})");
  ProcessRun run = Rewrite({"git status"});
  EXPECT_EQ(run.out, "git status\n");
  EXPECT_EQ(run.exit_code, 1);
  // Exclusion works per command: `make` stays as it is, yet the exit code is 0 because `docker ps`
  // changed.
  run = Rewrite({"make && docker ps"});
  EXPECT_EQ(run.out, "make && drov docker ps\n");
  EXPECT_EQ(run.exit_code, 0);

  WriteUserConfig(R"({"generic_wrapper_enabled": false})");
  run = Rewrite({"ls -la"});
  EXPECT_EQ(run.out, "ls -la\n");
  EXPECT_EQ(run.exit_code, 1);
  // Only the `drov -c` form is switched off; commands with a drov form of their own are still
  // rewritten.
  EXPECT_EQ(Rewrite({"git log -3"}).out, "drov git log -3\n");
}

TEST_F(RewriteCommandTest, ABrokenConfigurationOrAMissingLineFails) {
  WriteUserConfig("{ not json");
  ProcessRun run = Rewrite({"git status"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("Failed to load configuration"), std::string::npos) << run.err;

  // With the broken file gone, the failures below can come only from the arguments.
  fs::remove(temp_.path() / "home/.drov/config.json");
  run = Rewrite({});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err, "");
  run = Rewrite({"git status", "--stdin"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err, "");
}

// A line may be longer than one argument can be, or read like one of Drov's
// own options: on standard input it is taken as it is.
TEST_F(RewriteCommandTest, TheLineMayComeOnStandardInput) {
  struct Case {
    std::string line;
    std::string out;
    int exit_code;
  };
  // 200 * 1024 is 204800 bytes, above the 128 KiB Linux allows for a single argument.
  const std::string long_line = "git log --grep=" + std::string(200 * 1024, 'x');
  for (const Case& c : std::vector<Case>{
           {"git status", "drov git status\n", 0},
           {"--help", "--help\n", 1},
           {"-h", "-h\n", 1},
           {"-?", "-?\n", 1},
           {"--version", "--version\n", 1},
           {"git status\ngit diff", "git status\ngit diff\n", 1},
           {long_line, "drov " + long_line + "\n", 0},
           {"cat > big.txt <<'EOF'\n" + std::string(200 * 1024, 'y') + "\nEOF",
            "cat > big.txt <<'EOF'\n" + std::string(200 * 1024, 'y') + "\nEOF\n", 1},
       }) {
    const ProcessRun run = Rewrite({"--stdin"}, {}, c.line);
    // Cuts the label to 40 characters, so a failing long line doesn't flood the log.
    EXPECT_EQ(run.out, c.out) << c.line.substr(0, 40);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.line.substr(0, 40);
    EXPECT_EQ(run.err, "") << c.line.substr(0, 40);
  }
}

}  // namespace
}  // namespace drov::testing

// What the agent's shell runs after a hook rewrite must do what the line did
// as written. bash runs each line both ways, with the real drov on PATH and
// recording programs standing in for the tools: every call they receive is
// appended to one log, and the two logs must be equal.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace drov::testing {
namespace {

namespace fs = std::filesystem;

// Appends the program's name and its arguments, NUL-separated, as one record.
constexpr const char* kRecorder =
    "#!/bin/sh\n"
    "{ printf '%s\\0' \"${0##*/}\" \"$@\"; printf '\\n'; } >> \"$RECORD\"\n";

class RewriteEquivalenceTest : public ::testing::Test {
 protected:
  RewriteEquivalenceTest() {
    for (const char* tool : {"grep", "git", "diff", "make"}) {
      const fs::path path = temp_.Write("bin/" + std::string(tool), kRecorder);
      fs::permissions(path, fs::perms::owner_all);
    }
    fs::create_symlink(DROV_BINARY, temp_.path() / "bin" / "drov");
    fs::create_directories(temp_.path() / "work");
  }

  RunSpec Spec(const std::string& record) const {
    RunSpec spec;
    spec.cwd = temp_.path() / "work";
    spec.env["PATH"] = (temp_.path() / "bin").string() + ":/usr/local/bin:/usr/bin:/bin";
    spec.env["HOME"] = temp_.path().string();
    spec.env["DROV_STORAGE_PATH"] = (temp_.path() / "data").string();
    spec.env["RECORD"] = (temp_.path() / record).string();
    spec.env["BASH_ENV"] = std::nullopt;
    return spec;
  }

  // The calls the tools receive when bash runs `line`.
  std::string Record(const std::string& line, const std::string& record) const {
    RunSpec spec = Spec(record);
    spec.argv = {"bash", "--norc", "--noprofile", "-c", line};
    RunProcess(spec);
    return ReadFile(temp_.path() / record);
  }

  // What `drov rewrite` makes of the line, and whether it changed it.
  std::pair<std::string, bool> Rewritten(const std::string& line) const {
    RunSpec spec = Spec("unused");
    spec.argv = {DROV_BINARY, "rewrite", line};
    const ProcessRun run = RunProcess(spec);
    EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 1) << line << "\n" << run.err;
    std::string command = run.out;
    if (!command.empty() && command.back() == '\n') command.pop_back();
    return {command, run.exit_code == 0};
  }

  TempDir temp_;
};

TEST_F(RewriteEquivalenceTest, ARewrittenLineMakesTheSameCallsAsTheLineItself) {
  struct Case {
    std::string line;
    bool rewritten;  // whether the rewrite changes the line at all
  };
  const std::vector<Case> cases = {
      // Expansions that only the agent's shell can do.
      {"v=x; grep \"$v\"", false},
      {"grep \"$?\"", false},
      {"grep a=~/x --dir=~/y", false},
      {"grep ~/g", false},
      {"d=zz; grep \"$d\"/*", false},
      {"diff <(printf a) <(printf b)", false},
      {"grep {a,b}", false},
      {"grep x {} \\;", false},
      {"grep \"$(grep \" ; grep x ; \")\"", false},
      // Options git does not list for the subcommand, and words that are not
      // plain, run as written.
      {"git status --timeout-ms 5", false},
      {"git log --timeout-ms=5 -- '--timeout-ms'", false},
      {"grep '$(id)' '`id`' 'x\"y'", false},
      {"grep *.none", false},
      {"grep !x", false},
      {"grep a\\;grep b", false},
      {"grep a #; grep b", false},
      {"grep 'a\\' b ' ; grep c ; '", false},
      {"grep a\\ b", false},
      {"grep \"multi\nline\" && grep z", false},
      // Words that reach the tool unchanged once wrapped.
      {"grep 'a b' \"c d\"", true},
      {"grep \"it's\" 'a'\"'\"'b'", true},
      {"grep x && git diff --stat; grep y", true},
      {"grep 'a;b' \"c && d\" '#e' && grep f", false},
      {"grep 'a;b' \"c && d\" && grep f", true},
      {"git log --format='%h %s' -- 'x y'", true},
      {"make all 2>&1", true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const auto [command, changed] = Rewritten(c.line);
    EXPECT_EQ(changed, c.rewritten) << c.line << "\n -> " << command;
    const std::string as_written = Record(c.line, "written" + std::to_string(i));
    const std::string as_rewritten = Record(command, "rewritten" + std::to_string(i));
    EXPECT_FALSE(as_written.empty()) << c.line;
    EXPECT_EQ(as_rewritten, as_written) << c.line << "\n -> " << command;
  }
}

}  // namespace
}  // namespace drov::testing

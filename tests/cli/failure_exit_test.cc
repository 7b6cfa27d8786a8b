// Failures a script must be able to see: each exits 1 with one line on
// standard error that says why, and prints nothing on standard output.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace drov::testing {
namespace {

namespace fs = std::filesystem;

TEST(FailureExitTest, EachFailureExitsOneWithOneLineSayingWhy) {
  TempDir temp;
  const fs::path project = temp.path() / "project";
  fs::create_directories(project / ".git");
  temp.Write("project/CMakeLists.txt", "project(x)\n");
  temp.Write("project/notes.md", "# Notes\n");
  // A file where the data directory belongs, and a lock file that cannot
  // be opened (a directory in its place): the server list cannot be saved.
  temp.Write("blocked", "a file\n");
  fs::create_directories(temp.path() / "locked" / "mcp-servers.json.lock");
  const std::vector<std::string> add = {"mcp", "add", "x", "--transport", "stdio", "--endpoint", "echo",
                                        "--non-interactive"};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string storage;  // the data directory, under the sandbox
    std::string err;      // the whole line, or its start when `prefix`
    bool prefix = false;
  };
  const std::vector<Case> cases = {
      {"md on a file that is not Markdown", {"md", "CMakeLists.txt"}, "data",
       "Not a Markdown file (.md): CMakeLists.txt\n"},
      {"trust with no filter directory", {"trust", "filters"}, "data",
       "No filter directory found at " + (project / ".drov" / "filters").string() + "\n"},
      {"mcp add with no data directory to write", add, "blocked/data",
       "error: ConfigWriteFailed: cannot save the server list: ", true},
      {"mcp add with a lock file it cannot open", add, "locked",
       "error: ConfigWriteFailed: cannot save the server list: cannot open the lock file '" +
           (temp.path() / "locked" / "mcp-servers.json.lock").string() + "'",
       true},
      {"rewrite with nothing on standard input", {"rewrite", "--stdin"}, "data",
       "drov rewrite: standard input holds no command.\n"},
      {"rewrite of an empty line", {"rewrite", " "}, "data", "drov rewrite: the command string is empty.\n"},
      {"raw without a command", {"raw"}, "data", "drov -t: no command specified.\n"},
      {"a tool without arguments", {"git"}, "data", "drov git: no arguments provided.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSpec spec;
    spec.cwd = project;
    spec.env["DROV_STORAGE_PATH"] = (temp.path() / c.storage).string();
    const ProcessRun run = RunDrov(c.args, spec);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    if (c.prefix) {
      EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    } else {
      EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.err.find("Unhandled exception"), std::string::npos) << run.err;
  }
  // The Markdown file itself still answers.
  RunSpec spec;
  spec.cwd = project;
  spec.env["DROV_STORAGE_PATH"] = (temp.path() / "data").string();
  const ProcessRun notes = RunDrov({"md", "notes.md"}, spec);
  EXPECT_EQ(notes.exit_code, 0) << notes.err;
  EXPECT_EQ(notes.out, "Notes\n");
}

}  // namespace
}  // namespace drov::testing

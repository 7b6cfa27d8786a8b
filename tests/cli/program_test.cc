#include <gtest/gtest.h>

#include "test_support.h"

namespace drov::testing {
namespace {

TEST(ProgramTest, HelpListsTheSubcommandsInOrder) {
  ProcessRun run = RunDrov({"--help"});
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("drov \u2014 context optimisation for AI harnesses."), std::string::npos);
  const char* order[] = {"doctor", "update", "config", "version", "session", "artifacts",
                         "rewrite", "git", "dotnet", "kubectl", "docker", "filters",
                         "trust", "parse-health", "code", "md", "hook", "init",
                         "uninstall", "skill", "serve", "mcp", "raw"};
  size_t at = run.out.find("Commands:");
  ASSERT_NE(at, std::string::npos);
  for (const char* name : order) {
    size_t next = run.out.find(std::string("\n  ") + name + " ", at);
    ASSERT_NE(next, std::string::npos) << name;
    at = next;
  }
}

// What a script can rely on: a usage error leaves standard output empty
// (the error, then help, go to standard error, exit 1); help asked for goes
// to standard output with exit 0; no message names an implementation type.
TEST(ProgramTest, StandardBehaviours) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out_contains;  // empty: nothing on standard output
    std::vector<std::string> err_contains;  // none: nothing on standard error
    std::vector<std::string> nowhere = {};  // on neither stream
  };
  const Case cases[] = {
      {{}, 0, "", {}},
      {{"--version"}, 0, DROV_VERSION "\n", {}},
      {{"-?"}, 0, "Commands:", {}},
      {{"code", "graph", "--help"}, 0, "--depth <depth>", {}, {"MVP"}},
      // A typo: the error, one suggestion line, then where help is, and
      // not the help itself.
      {{"confg"}, 1, "",
       {"Unrecognized command or argument 'confg'.\nDid you mean 'config'?\nRun 'drov --help' for usage.\n"},
       {"Usage:"}},
      {{"confg", "show"}, 1, "", {"'confg'.\nDid you mean 'config'?\nRun"}, {"'show'"}},
      {{"doctr"}, 1, "", {"'doctr'.\nDid you mean 'doctor'?\nRun 'drov --help' for usage.\n"}, {"docker"}},
      {{"--verison"}, 1, "", {"'--verison'.\nDid you mean '--version'?\n"}, {"session"}},
      {{"-V"}, 1, "", {"Unrecognized command or argument '-V'.\nRun 'drov --help' for usage.\n"}, {"\n-c\n", "\n-t\n"}},
      {{"code", "outline", "--help"}, 1, "", {"Unrecognized command or argument 'outline'.\nRun 'drov code --help'"}},
      {{"doctor", "--timeout-ms", "5"}, 1, "", {"Unrecognized command or argument '--timeout-ms'.\n"}},
      {{"--timeout-ms", "abc", "-c", "true"}, 1, "",
       {"Cannot parse argument 'abc' for option '--timeout-ms': a whole number is expected.\n", "Usage:"},
       {"Int32"}},
      {{"serve", "--read-only=maybe"}, 1, "",
       {"Cannot parse argument 'maybe' for option '--read-only': true or false is expected.\n"}, {"Boolean"}},
      {{"config"}, 1, "", {"Usage:\n  drov config [command]"}},
      {{"rewrite"}, 1, "", {"drov rewrite: give the command string as an argument, or --stdin to read it"}},
      {{"init", "--agent", "nosuch"}, 1, "", {"Agent 'nosuch' not found."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.back());
    RunSpec spec;
    spec.env["DROV_UPDATE_CHECK_ENABLED"] = "false";
    ProcessRun run = RunDrov(c.args, spec);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    if (c.out_contains.empty()) {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_NE(run.out.find(c.out_contains), std::string::npos) << run.out;
    }
    if (c.err_contains.empty()) {
      EXPECT_EQ(run.err, "");
    }
    for (const std::string& part : c.err_contains) EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
    for (const std::string& part : c.nowhere) {
      EXPECT_EQ(run.out.find(part), std::string::npos) << run.out;
      EXPECT_EQ(run.err.find(part), std::string::npos) << run.err;
    }
  }
}

}  // namespace
}  // namespace drov::testing

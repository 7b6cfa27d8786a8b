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

TEST(ProgramTest, StandardBehaviours) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out_contains;
    std::string err_contains;
  };
  const Case cases[] = {
      {{}, 0, "", ""},
      {{"--version"}, 0, DROV_VERSION "\n", ""},
      {{"confg"}, 1, "Usage:", "Did you mean one of the following?\nconfig\n"},
      {{"-?"}, 0, "Commands:", ""},
  };
  for (const auto& c : cases) {
    ProcessRun run = RunDrov(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    if (c.out_contains.empty() && c.err_contains.empty()) {
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "");
    }
    EXPECT_NE(run.out.find(c.out_contains), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err_contains), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace drov::testing

#include "application/services/run_policy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace drov::application::services {
namespace {

using std::chrono::milliseconds;

TEST(RunPolicyTest, PackageManagersGetLongerAndAgentsKeepTheirOwn) {
  struct Case {
    const char* program;
    bool agent_owns;
    milliseconds command_line;
  };
  const Case cases[] = {
      {"npm", false, std::chrono::minutes(10)},
      {"/usr/local/bin/pnpm", false, std::chrono::minutes(10)},
      {"npm.cmd", false, std::chrono::minutes(10)},
      {"corepack", false, std::chrono::minutes(10)},
      {"NPM", false, std::chrono::seconds(30)},  // compared exactly
      {"npm-check", false, std::chrono::seconds(30)},
      {".npm", false, std::chrono::seconds(30)},
      {"", false, std::chrono::seconds(30)},
      {"make", false, std::chrono::seconds(30)},
      {"npm", true, milliseconds::max()},
      {"make", true, milliseconds::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + (c.agent_owns ? " (agent owns)" : ""));
    EXPECT_EQ(RunPolicy::CommandLineTimeout(c.program, c.agent_owns), c.command_line);
    // A tool command keeps 30 seconds whatever it runs.
    EXPECT_EQ(RunPolicy::ToolTimeout(c.agent_owns),
              c.agent_owns ? milliseconds::max() : milliseconds(std::chrono::seconds(30)));
  }
  EXPECT_EQ(RunPolicy::kServeShellTimeout, std::chrono::seconds(120));
}

TEST(RunPolicyTest, AGivenTimeOutMustBeAboveZero) {
  struct Case {
    std::optional<int> given;
    std::optional<milliseconds> value;
    bool refused;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, false},
      {1500, milliseconds(1500), false},
      {2147483647, milliseconds(2147483647), false},
      {0, std::nullopt, true},
      {-5, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given ? std::to_string(*c.given) : "absent");
    const RunPolicy::Override result = RunPolicy::FromMilliseconds(c.given);
    EXPECT_EQ(result.value, c.value);
    EXPECT_EQ(result.refused, c.refused);
  }
}

}  // namespace
}  // namespace drov::application::services

#include "infrastructure/hooks/drov_program_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace drov::infrastructure::hooks {
namespace {

namespace fs = std::filesystem;

TEST(DrovProgramPathTest, PrefersALinkOnThePathThatLeadsToTheRunningProgram) {
  testing::TempDir dir;
  const fs::path program = dir.Write("share/drov/drov", "#!/bin/sh\n");
  const fs::path other = dir.Write("other/drov", "#!/bin/sh\n");
  fs::permissions(other, fs::perms::owner_all);
  const fs::path harness = dir.Write("tools/plan_runner", "#!/bin/sh\n");
  fs::create_directories(dir.path() / "bin");
  fs::create_symlink(program, dir.path() / "bin" / "drov");
  fs::create_directories(dir.path() / "hard");
  fs::create_hard_link(program, dir.path() / "hard" / "drov");
  const std::string link = (dir.path() / "bin" / "drov").string();

  struct Case {
    std::string name;
    std::string executable;
    std::string path;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"unknown executable", "", dir.path().string() + "/bin", std::nullopt},
      {"no PATH", program.string(), "", program.string()},
      {"not on PATH", program.string(), "/usr/bin:/bin", program.string()},
      {"another drov first, then the link", program.string(),
       (dir.path() / "other").string() + ":" + (dir.path() / "bin").string(), link},
      {"relative entries name nothing fixed", program.string(), "bin:" + (dir.path() / "other").string(),
       program.string()},
      {"a hard link is the same file", program.string(), (dir.path() / "hard").string(),
       (dir.path() / "hard" / "drov").string()},
      {"the other program runs", other.string(), (dir.path() / "bin").string(), other.string()},
      {"a program not named drov names the drov on the path", harness.string(),
       "/usr/bin:" + (dir.path() / "other").string(), other.string()},
      {"a program not named drov, and none on the path", harness.string(), "/usr/bin", std::nullopt},
  };
  const fs::path saved = fs::current_path();
  fs::current_path(dir.path());  // so that "bin" would exist if it were used
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResolveDrovProgramPath(c.executable, c.path), c.expected);
  }
  fs::current_path(saved);
}

// The agent's shell runs only an executable drov: a plain file of that name on
// its PATH must not make a rewrite name plain "drov".
TEST(DrovProgramPathTest, AgentShellNamesDrovPlainlyOnlyWhenItsPathRunsOne) {
  testing::TempDir dir;
  const fs::path runnable = dir.Write("runnable/drov", "#!/bin/sh\n");
  fs::permissions(runnable, fs::perms::owner_all);
  dir.Write("plain/drov", "not a program\n");
  const char* saved = std::getenv("PATH");
  const std::string saved_path = saved == nullptr ? "" : saved;

  ::setenv("PATH", (dir.path() / "runnable").c_str(), 1);
  EXPECT_EQ(DrovProgramForAgentShell(), std::nullopt);
  ::setenv("PATH", (dir.path() / "plain").c_str(), 1);
  const std::optional<std::string> named = DrovProgramForAgentShell();
  ::setenv("PATH", saved_path.c_str(), 1);
  ASSERT_TRUE(named.has_value());
  EXPECT_TRUE(fs::path(*named).is_absolute()) << *named;
}

}  // namespace
}  // namespace drov::infrastructure::hooks

#include "infrastructure/hooks/binary_remover.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "infrastructure/hooks/hook_test_support.h"
#include "test_support.h"

namespace drov::infrastructure::hooks {
namespace {

namespace fs = std::filesystem;
using application::ports::BinaryRemoveResult;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempDir;

class BinaryRemoverTest : public ::testing::Test {
 protected:
  std::string Home() const { return home_.path().string(); }
  std::string At(const std::string& relative) const { return (home_.path() / relative).string(); }
  // A script install: the program in `directory`, linked from ~/.local/bin.
  std::string ScriptInstall(const std::string& directory) const {
    const std::string program = home_.Write(directory + "/drov", "program").string();
    fs::create_directories(At(".local/bin"));
    fs::create_symlink("../share/drov/drov", At(".local/bin/drov"));
    home_.Write(".local/bin/other", "the user's");
    home_.Write(".local/share/other/file", "the user's");
    return program;
  }

  TempDir home_;
};

TEST_F(BinaryRemoverTest, ScriptInstallRemovesTheLinkAndTheDirectory) {
  const std::string program = ScriptInstall(".local/share/drov");
  const BinaryRemover remover({Home(), fs::canonical(program).string(), std::nullopt});
  EXPECT_EQ(remover.kind(), "script");

  const auto before = Snapshot(home_.path());
  const std::string going = At(".local/bin/drov") + ", " + At(".local/share/drov");
  EXPECT_EQ(remover.Remove(true, {}), (BinaryRemoveResult{true, going + " would be removed"}));
  EXPECT_EQ(Snapshot(home_.path()), before);

  EXPECT_EQ(remover.Remove(false, {}), (BinaryRemoveResult{true, going + " removed"}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(At(".local/bin/drov"))));
  EXPECT_FALSE(fs::exists(At(".local/share/drov")));
  EXPECT_EQ(ReadFile(At(".local/bin/other")), "the user's");
  EXPECT_EQ(ReadFile(At(".local/share/other/file")), "the user's");
}

TEST_F(BinaryRemoverTest, AProgramOfTheUsersAtTheLinkPathStays) {
  const std::string program = home_.Write(".local/share/drov/drov", "program").string();
  home_.Write(".local/bin/drov", "#!/bin/sh\necho mine\n");
  const BinaryRemover remover({Home(), fs::canonical(program).string(), std::nullopt});
  const BinaryRemoveResult result = remover.Remove(false, {});
  EXPECT_TRUE(result.removed);
  EXPECT_EQ(result.detail, At(".local/share/drov") + " removed; " + At(".local/bin/drov") + " kept (not a link into " +
                               At(".local/share/drov") + ")");
  EXPECT_EQ(ReadFile(At(".local/bin/drov")), "#!/bin/sh\necho mine\n");
}

TEST_F(BinaryRemoverTest, ALinkedInstallDirectory) {
  struct Case {
    std::string name;
    std::string target;  // relative to the home
    bool target_goes;
  };
  const std::vector<Case> cases = {
      {"a versioned drov folder in ~/.local/share goes with the link", ".local/share/drov-1.2", true},
      {"a folder elsewhere stays", "opt/tools", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    const std::string program = home.Write(c.target + "/drov", "program").string();
    home.Write(c.target + "/README", "kept with its folder");
    fs::create_directories(home.path() / ".local/share");
    fs::create_directory_symlink(home.path() / c.target, home.path() / ".local/share/drov");
    const BinaryRemover remover({home.path().string(), fs::canonical(program).string(), std::nullopt});
    ASSERT_EQ(remover.kind(), "script");
    EXPECT_TRUE(remover.Remove(false, {}).removed);
    EXPECT_FALSE(fs::exists(fs::symlink_status(home.path() / ".local/share/drov")));
    EXPECT_EQ(fs::exists(home.path() / c.target), !c.target_goes);
  }
}

TEST_F(BinaryRemoverTest, OtherInstallsAreLeftAlone) {
  struct Case {
    std::string executable;
    std::optional<std::string> recorded;
    std::string detail;
    bool not_installed = false;  // no failure: nothing of Drov's to remove
  };
  const std::vector<Case> cases = {
      {"/opt/homebrew/Cellar/drov/1.0/bin/drov", std::nullopt, "installed with Homebrew: run `brew uninstall drov`"},
      {"/usr/bin/drov", "apt", "installed with apt: run `sudo apt remove drov`"},
      {"/usr/bin/drov", "dnf", "installed with dnf: run `sudo dnf remove drov`"},
      {"/srv/copy/drov", "script",
       "/srv/copy/drov is not an installed copy (a build, or a copy of your own): left in place", true},
  };
  home_.Write(".local/share/drov/drov", "an installed copy");
  const auto before = Snapshot(home_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable);
    const BinaryRemover remover({Home(), c.executable, c.recorded});
    for (bool dry_run : {true, false}) {
      EXPECT_EQ(remover.Remove(dry_run, {}), (BinaryRemoveResult{false, c.detail, c.not_installed}));
    }
  }
  EXPECT_EQ(Snapshot(home_.path()), before);
}

TEST_F(BinaryRemoverTest, TheHomeDataDirectoryIsDeletedWithoutFollowingLinks) {
  home_.Write("theirs/keep", "not Drov's");
  home_.Write(".drov/drov.db", "data");
  fs::create_directory_symlink(At("theirs"), At(".drov/linked"));
  HomeDataDirectory data(Home());
  EXPECT_EQ(data.Path(), At(".drov"));
  ASSERT_TRUE(data.Exists());
  data.Delete();
  EXPECT_FALSE(data.Exists());
  EXPECT_EQ(ReadFile(At("theirs/keep")), "not Drov's");

  fs::create_directory_symlink(At("theirs"), At(".drov"));
  ASSERT_TRUE(data.Exists());
  data.Delete();
  EXPECT_FALSE(fs::exists(fs::symlink_status(At(".drov"))));
  EXPECT_EQ(ReadFile(At("theirs/keep")), "not Drov's");
}

}  // namespace
}  // namespace drov::infrastructure::hooks

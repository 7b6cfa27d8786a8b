#include "infrastructure/system/resolved_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "test_support.h"

namespace drov::infrastructure::system {
namespace {

namespace fs = std::filesystem;

// A repository with a link out of it, as a cloned one may hold:
//   root/repo/src/a.txt, root/repo/out -> ../outside/deep, root/outside/deep,
//   root/outside/secret.txt, root/repo/loop -> loop, root/repo/file.txt
class ResolvedPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = RealRoot();
    dir_.Write("repo/src/a.txt", "a");
    dir_.Write("repo/file.txt", "f");
    dir_.Write("outside/secret.txt", "s");
    fs::create_directories(dir_.path() / "outside" / "deep");
    fs::create_symlink("../outside/deep", dir_.path() / "repo" / "out");
    fs::create_symlink("loop", dir_.path() / "repo" / "loop");
    fs::create_symlink("/", dir_.path() / "repo" / "top");
  }

  std::string RealRoot() { return fs::canonical(dir_.path()).string(); }
  std::string Repo() const { return root_ + "/repo"; }

  testing::TempDir dir_;
  std::string root_;
};

TEST_F(ResolvedPathTest, LinksAreFollowedBeforeTheDotDotAfterThem) {
  struct Case {
    std::string path;
    std::optional<std::string> resolved;  // relative to the temporary root
  };
  const Case cases[] = {
      {"src/a.txt", "/repo/src/a.txt"},
      {"./src//./a.txt", "/repo/src/a.txt"},
      {"src/../file.txt", "/repo/file.txt"},
      {"out", "/outside/deep"},
      // The text would say repo/secret.txt; the kernel reaches outside/.
      {"out/../secret.txt", "/outside/secret.txt"},
      {"out/..", "/outside"},
      // What does not exist yet keeps its place.
      {"src/new/b.txt", "/repo/src/new/b.txt"},
      {"out/new.txt", "/outside/deep/new.txt"},
      // What the kernel refuses resolves to nothing.
      {"missing/../file.txt", std::nullopt},
      {"file.txt/x", std::nullopt},
      {"file.txt/..", std::nullopt},
      {"loop", std::nullopt},
      {"loop/x", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> resolved = ResolvePath(c.path, Repo());
    if (c.resolved) {
      EXPECT_EQ(resolved, root_ + *c.resolved) << c.path;
    } else {
      EXPECT_EQ(resolved, std::nullopt) << c.path;
    }
  }
  EXPECT_EQ(ResolvePath("top/..", Repo()), "/");
  EXPECT_EQ(ResolvePath("/..//.."), "/");
  EXPECT_EQ(ResolvePath("relative"), std::nullopt);
  EXPECT_EQ(ResolvePath(""), std::nullopt);
}

TEST_F(ResolvedPathTest, InsideMeansInsideOnceBothAreResolved) {
  struct Case {
    std::string path;
    bool inside;
  };
  const Case cases[] = {
      {"src/a.txt", true},
      {"src/../file.txt", true},
      {".", true},
      {"src/new.txt", true},
      {"out/../secret.txt", false},
      {"out", false},
      {"top/etc/passwd", false},
      {"src/../../outside/secret.txt", false},
      {"../repo/src", true},
      {"../repository", false},  // a sibling whose name starts the same
      {"loop", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInsideDirectory(c.path, Repo(), Repo()), c.inside) << c.path;
  // The folder is resolved too: a link to the repository holds its files.
  fs::create_symlink(Repo(), dir_.path() / "alias");
  EXPECT_TRUE(IsInsideDirectory(Repo() + "/src/a.txt", root_ + "/alias"));
  EXPECT_TRUE(IsInsideDirectory(root_ + "/alias/src", Repo()));
}

TEST(IsInsideResolvedTest, ComparesWholeComponents) {
  EXPECT_TRUE(IsInsideResolved("/a/b", "/a"));
  EXPECT_TRUE(IsInsideResolved("/a", "/a"));
  EXPECT_TRUE(IsInsideResolved("/a", "/"));
  EXPECT_FALSE(IsInsideResolved("/ab", "/a"));
  EXPECT_FALSE(IsInsideResolved("/", "/a"));
}

}  // namespace
}  // namespace drov::infrastructure::system

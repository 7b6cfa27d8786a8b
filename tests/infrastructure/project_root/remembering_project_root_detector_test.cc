#include "infrastructure/project_root/remembering_project_root_detector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "infrastructure/project_root/git_project_root_detector.h"
#include "test_support.h"

namespace drov::infrastructure::project_root {
namespace {

namespace fs = std::filesystem;
using drov::testing::TempDir;

// Sandboxes are marked by `.drov` at their top so no walk leaves them.
struct Sandbox {
  Sandbox() { fs::create_directories(temp.path() / ".drov"); }
  TempDir temp;
  GitProjectRootDetector walking;
  RememberingProjectRootDetector remembering{walking};
};

TEST(RememberingProjectRootDetectorTest, KeepsTheFirstAnswerForEachStartDirectory) {
  Sandbox box;
  fs::create_directories(box.temp.path() / "p" / "a");
  fs::create_directories(box.temp.path() / "q");
  const std::string start = (box.temp.path() / "p" / "a").string();
  EXPECT_EQ(box.remembering.Detect(start), box.temp.path().string());

  // A marker made later is not seen by this process, for this start; another
  // start directory is walked afresh.
  fs::create_directories(box.temp.path() / "p" / ".git");
  fs::create_directories(box.temp.path() / "q" / ".git");
  EXPECT_EQ(box.remembering.Detect(start), box.temp.path().string());
  EXPECT_EQ(box.remembering.Detect((box.temp.path() / "q").string()), (box.temp.path() / "q").string());
}

TEST(RememberingProjectRootDetectorTest, RelativeStartFollowsTheCurrentDirectory) {
  Sandbox box;
  for (const char* project : {"p", "q"}) {
    fs::create_directories(box.temp.path() / project / ".git");
    fs::create_directories(box.temp.path() / project / "src");
  }
  const fs::path saved = fs::current_path();
  fs::current_path(box.temp.path() / "p");
  const std::optional<std::string> first = box.remembering.Detect("src");
  fs::current_path(box.temp.path() / "q");
  const std::optional<std::string> second = box.remembering.Detect("src");
  fs::current_path(saved);
  EXPECT_EQ(first, (box.temp.path() / "p").string());
  EXPECT_EQ(second, (box.temp.path() / "q").string());
}

TEST(RememberingProjectRootDetectorTest, AFailedWalkIsTriedAgain) {
  Sandbox box;
  const fs::path start = box.temp.path() / "later";
  EXPECT_THROW(box.remembering.Detect(start.string()), fs::filesystem_error);
  fs::create_directories(start / ".git");
  EXPECT_EQ(box.remembering.Detect(start.string()), start.string());
}

}  // namespace
}  // namespace drov::infrastructure::project_root

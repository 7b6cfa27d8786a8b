/*
 * Follows a project's data directory through its life on a real temporary tree: the path is
 * derived from the project root, creation adds a .gitignore, lookup recognises the directory by
 * that file's content, and deletion removes it recursively. All state is on disk, so each case
 * starts from a new TempDir.
 */
#include "infrastructure/storage/project_data_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace drov::infrastructure::storage {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;

TEST(ProjectDataDirectoryTest, MadeWithItsGitIgnoreAndFoundByIt) {
  TempDir project;
  const std::string root = project.path().string();
  const std::string directory = ProjectDataDirectoryPath(root);
  EXPECT_EQ(directory, root + "/.drov/data");
  const ProjectDataDirectories directories;
  // Up to here the path has only been computed; nothing is on disk, so the lookup must come back
  // empty.
  EXPECT_EQ(directories.Find(root), std::nullopt);

  CreateProjectDataDirectory(directory);
  EXPECT_EQ(ReadFile(directory + "/.gitignore"),
            "# Drov's data directory: kept out of git; `drov uninstall` removes it.\n*\n");
  EXPECT_EQ(directories.Find(root), directory);
  // An existing directory is left as it is.
  project.Write(".drov/data/.gitignore", "edited\n");
  CreateProjectDataDirectory(directory);
  EXPECT_EQ(ReadFile(directory + "/.gitignore"), "edited\n");
  EXPECT_EQ(directories.Find(root), std::nullopt);  // no longer Drov's mark
}

TEST(ProjectDataDirectoryTest, DeleteTakesTheDotDrovFolderOnlyWhenNothingElseIsInIt) {
  for (bool with_config : {false, true}) {
    SCOPED_TRACE(with_config ? "with the project's own config" : "alone");
    TempDir project;
    const std::string directory = ProjectDataDirectoryPath(project.path().string());
    CreateProjectDataDirectory(directory);
    project.Write(".drov/data/drov.db", "x");
    project.Write("elsewhere/kept.txt", "kept");
    // The link points outside the data directory: deletion must remove the link itself and not
    // follow it, or kept.txt would be lost.
    fs::create_directory_symlink(project.path() / "elsewhere", fs::path(directory) / "link");
    if (with_config) project.Write(".drov/config.json", "{}");
    ProjectDataDirectories().Delete(directory);
    EXPECT_FALSE(fs::exists(directory));
    // With config.json beside data, .drov has to survive; alone, it goes too.
    EXPECT_EQ(fs::exists(project.path() / ".drov"), with_config);
    EXPECT_EQ(ReadFile(project.path() / "elsewhere/kept.txt"), "kept");
  }
}

}  // namespace
}  // namespace drov::infrastructure::storage

#include "infrastructure/storage/project_data_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "common/file_descriptor.h"
#include "infrastructure/storage/private_directory.h"
#include "infrastructure/system/private_file.h"

namespace drov::infrastructure::storage {
namespace {

namespace fs = std::filesystem;

// Ignores everything beside it, itself included, so nothing here ever shows
// in the project's git status. The first line says whose it is.
constexpr std::string_view kGitIgnore =
    "# Drov's data directory: kept out of git; `drov uninstall` removes it.\n"
    "*\n";

std::string GitIgnorePath(const std::string& directory) { return (fs::path(directory) / ".gitignore").string(); }

}  // namespace

std::string ProjectDataDirectoryPath(const std::string& project_root) {
  return (fs::path(project_root) / ".drov" / "data").string();
}

void CreateProjectDataDirectory(const std::string& directory) {
  std::error_code error;
  if (fs::exists(fs::symlink_status(directory, error))) return;
  try {
    CreatePrivateDirectories(directory);
  } catch (const fs::filesystem_error&) {
    return;
  }
  common::FileDescriptor fd(
      ::open(GitIgnorePath(directory).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (fd.get() >= 0) (void)common::WriteFully(fd.get(), kGitIgnore);
}

std::optional<std::string> ProjectDataDirectories::Find(const std::string& project_root) const {
  const std::string directory = ProjectDataDirectoryPath(project_root);
  struct stat info {};
  if (::lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  try {
    const std::optional<std::string> text = system::ReadBoundedFile(GitIgnorePath(directory), kGitIgnore.size() + 1);
    if (text && *text == kGitIgnore) return directory;
  } catch (const std::exception&) {
    // Not a regular file, too long or unreadable: not Drov's.
  }
  return std::nullopt;
}

void ProjectDataDirectories::Delete(const std::string& directory) const {
  // remove_all deletes links inside the tree as links, never what they name.
  std::error_code error;
  fs::remove_all(directory, error);
  if (error) throw std::runtime_error(directory + ": cannot delete: " + error.message());
  // rmdir removes only an empty folder: a `.drov` holding the project's own
  // configuration stays.
  ::rmdir(fs::path(directory).parent_path().c_str());
}

}  // namespace drov::infrastructure::storage

#include "infrastructure/storage/private_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace drov::infrastructure::storage {

namespace {

std::filesystem::filesystem_error Failure(const std::filesystem::path& path, int error) {
  return std::filesystem::filesystem_error("cannot create directory", path,
                                           std::error_code(error, std::generic_category()));
}

bool IsDirectory(const std::filesystem::path& path, int& error) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    error = errno;
    return false;
  }
  error = S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  return error == 0;
}

}  // namespace

void CreatePrivateDirectories(const std::filesystem::path& directory) {
  if (directory.empty()) return;
  int error = 0;
  if (IsDirectory(directory, error)) return;
  if (error != ENOENT) throw Failure(directory, error);

  std::filesystem::path parent = directory.parent_path();
  // "a/b/" has the parent "a/b"; step over the empty last element.
  if (!directory.has_filename()) parent = parent.parent_path();
  if (!parent.empty() && parent != directory) CreatePrivateDirectories(parent);

  if (::mkdir(directory.c_str(), 0700) != 0) {
    int mkdir_error = errno;
    // Another process may have made it in the meantime.
    if (mkdir_error == EEXIST && IsDirectory(directory, error)) return;
    throw Failure(directory, mkdir_error);
  }
}

}  // namespace drov::infrastructure::storage

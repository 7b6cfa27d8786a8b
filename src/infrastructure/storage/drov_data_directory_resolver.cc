#include "infrastructure/storage/drov_data_directory_resolver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "common/guid.h"
#include "common/text.h"
#include "domain/config/drov_config.h"
#include "infrastructure/storage/private_directory.h"
#include "infrastructure/storage/project_data_directory.h"

namespace drov::infrastructure::storage {
namespace {

namespace fs = std::filesystem;

void RequireUsablePath(const std::string& path) {
  if (path.empty()) throw std::invalid_argument("The path is empty.");
  if (path.find('\0') != std::string::npos) {
    throw std::invalid_argument("The path contains a null character.");
  }
}

// Absolute, with "." and ".." segments resolved and no trailing separator,
// so "~/.drov/" and "~/x/../.drov" compare equal to "~/.drov".
std::string FullPath(const std::string& path) {
  fs::path full = fs::absolute(path).lexically_normal();
  if (!full.has_filename() && full != full.root_path()) full = full.parent_path();
  return full.string();
}

}  // namespace

bool DrovDataDirectoryResolver::IsDefaultPath(const std::string& path) {
  RequireUsablePath(path);
  return common::EqualsIgnoreCase(FullPath(path),
                                  FullPath(domain::config::DrovConfig::Default().storage_path));
}

std::string DrovDataDirectoryResolver::Resolve(const std::string& storage_path, bool is_explicit,
                                               const application::ports::IProjectRootDetector& detector,
                                               const WriteProbe& can_write) {
  if (is_explicit || can_write(storage_path)) return storage_path;
  std::optional<std::string> root = detector.Detect(fs::current_path().string());
  if (!root) return storage_path;
  return ProjectDataDirectoryPath(*root);
}

bool DrovDataDirectoryResolver::CanWrite(const std::string& directory) {
  RequireUsablePath(directory);
  try {
    CreatePrivateDirectories(directory);
  } catch (const fs::filesystem_error&) {
    return false;
  }
  std::string probe =
      (fs::path(directory) / (".drov-probe-" + common::Guid::NewGuid().ToStringN())).string();
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool closed = ::close(fd) == 0;
  return ::unlink(probe.c_str()) == 0 && closed;
}

bool DrovDataDirectoryResolver::CouldWrite(const std::string& directory) {
  RequireUsablePath(directory);
  fs::path folder = fs::absolute(directory).lexically_normal();
  for (;;) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (fs::exists(status)) {
      return fs::is_directory(status) && ::access(folder.c_str(), W_OK | X_OK) == 0;
    }
    if (error && error != std::errc::no_such_file_or_directory) return false;
    if (!folder.has_relative_path()) return false;
    folder = folder.parent_path();
  }
}

}  // namespace drov::infrastructure::storage

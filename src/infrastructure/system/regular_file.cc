#include "infrastructure/system/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

#include "common/file_descriptor.h"

namespace drov::infrastructure::system {

namespace {

std::string ErrnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

RegularFileRead Refused(RegularFileStatus status, std::string message) {
  return {status, {}, std::move(message), 0};
}

RegularFileRead Failed(const std::string& path, int error) {
  if (error == ENOENT || error == ENOTDIR) return {RegularFileStatus::kMissing, {}, {}, error};
  return {RegularFileStatus::kUnreadable, {}, "'" + path + "' cannot be read: " + ErrnoText(error),
          error};
}


}  // namespace

std::optional<std::string> RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

bool IsInsideDirectory(const std::string& path, const std::string& root) {
  if (root == "/") return path.starts_with('/');
  return path == root || (path.starts_with(root) && path[root.size()] == '/');
}

RegularFileRead ReadRegularFile(const std::string& path, std::size_t max_bytes,
                                const std::optional<std::string>& root) {
  // Looked at before it is opened: opening a FIFO or a device may block or
  // act on the device.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Failed(path, errno);
  if (S_ISDIR(info.st_mode)) {
    return Refused(RegularFileStatus::kDirectory, "'" + path + "' is not a regular file");
  }
  if (!S_ISREG(info.st_mode)) {
    return Refused(RegularFileStatus::kNotRegular, "'" + path + "' is not a regular file");
  }
  // Confined, the path checked is the path opened; either way the descriptor
  // is checked again: the file may have been swapped in between.
  std::optional<std::string> real;
  if (root) {
    real = RealPath(path);
    if (!real) return Failed(path, errno);
    std::optional<std::string> real_root = RealPath(*root);
    if (!real_root || !IsInsideDirectory(*real, *real_root)) {
      return Refused(RegularFileStatus::kOutsideRoot, "'" + path + "' lies outside '" + *root + "'");
    }
  }
  common::FileDescriptor file(
      ::open(real ? real->c_str() : path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return Failed(path, errno);
  if (::fstat(file.get(), &info) != 0) return Failed(path, errno);
  if (!S_ISREG(info.st_mode)) {
    return Refused(RegularFileStatus::kNotRegular, "'" + path + "' is not a regular file");
  }
  auto too_large = [&] {
    return Refused(RegularFileStatus::kTooLarge,
                   "'" + path + "' is larger than " + std::to_string(max_bytes) + " bytes");
  };
  if (static_cast<std::size_t>(info.st_size) > max_bytes) return too_large();
  std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t used = 0;
  while (true) {
    if (used == bytes.size()) {
      if (bytes.size() > max_bytes) return too_large();
      bytes.resize(std::min(bytes.size() * 2, max_bytes + 1));
    }
    const ssize_t count = ::read(file.get(), bytes.data() + used, bytes.size() - used);
    if (count < 0) {
      if (errno == EINTR) continue;
      return Failed(path, errno);
    }
    if (count == 0) break;
    used += static_cast<std::size_t>(count);
  }
  bytes.resize(used);
  return {RegularFileStatus::kRead, std::move(bytes), {}, 0};
}

}  // namespace drov::infrastructure::system

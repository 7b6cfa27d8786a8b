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
#include "infrastructure/system/resolved_path.h"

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


RegularFileRead Read(const std::string& path, std::size_t max_bytes, const std::optional<std::string>& root,
                     bool prefix) {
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
  auto outside = [&] {
    return Refused(RegularFileStatus::kOutsideRoot, "'" + path + "' lies outside '" + *root + "'");
  };
  int fd = -1;
  if (root) {
    std::optional<std::string> real = RealPath(path);
    if (!real) return Failed(path, errno);
    std::optional<std::string> real_root = RealPath(*root);
    if (!real_root || !IsInsideResolved(*real, *real_root)) return outside();
    fd = OpenBeneath(*real, *real_root);
    // A link where the checked path had a directory: swapped since.
    if (fd < 0 && (errno == ELOOP || errno == EXDEV)) return outside();
  } else {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  common::FileDescriptor file(fd);
  if (file.get() < 0) return Failed(path, errno);
  if (::fstat(file.get(), &info) != 0) return Failed(path, errno);
  if (!S_ISREG(info.st_mode)) {
    return Refused(RegularFileStatus::kNotRegular, "'" + path + "' is not a regular file");
  }
  auto too_large = [&] {
    return Refused(RegularFileStatus::kTooLarge,
                   "'" + path + "' is larger than " + std::to_string(max_bytes) + " bytes");
  };
  if (!prefix && static_cast<std::size_t>(info.st_size) > max_bytes) return too_large();
  std::string bytes(std::min(static_cast<std::size_t>(info.st_size), max_bytes) + 1, '\0');
  std::size_t used = 0;
  while (true) {
    if (used == bytes.size()) {
      if (bytes.size() > max_bytes) break;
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
  const bool cut = used > max_bytes;
  if (cut && !prefix) return too_large();
  bytes.resize(std::min(used, max_bytes));
  RegularFileRead read{RegularFileStatus::kRead, std::move(bytes), {}, 0};
  read.cut = cut;
  return read;
}

}  // namespace

int OpenBeneath(const std::string& real_path, const std::string& real_root) {
  if (!IsInsideResolved(real_path, real_root)) {
    errno = EXDEV;
    return -1;
  }
  constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
  const std::string_view below =
      real_path.size() > real_root.size() ? std::string_view(real_path).substr(real_root.size() + (real_root == "/" ? 0 : 1))
                                          : std::string_view();
  if (below.empty()) return ::open(real_root.c_str(), kFileFlags);
  int directory = ::open(real_root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return -1;
  std::string_view rest = below;
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string name(rest.substr(0, slash));
    const int next = slash == std::string_view::npos
                         ? ::openat(directory, name.c_str(), kFileFlags)
                         : ::openat(directory, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int saved = errno;
    ::close(directory);
    errno = saved;
    // O_DIRECTORY | O_NOFOLLOW on a link fails with ENOTDIR: a link is there.
    if (next < 0 && errno == ENOTDIR && slash != std::string_view::npos) errno = ELOOP;
    if (next < 0 || slash == std::string_view::npos) return next;
    directory = next;
    rest.remove_prefix(slash + 1);
  }
}

std::optional<std::string> RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

RegularFileRead ReadRegularFile(const std::string& path, std::size_t max_bytes,
                                const std::optional<std::string>& root) {
  return Read(path, max_bytes, root, /*prefix=*/false);
}

RegularFileRead ReadRegularFilePrefix(const std::string& path, std::size_t max_bytes,
                                      const std::optional<std::string>& root) {
  return Read(path, max_bytes, root, /*prefix=*/true);
}

}  // namespace drov::infrastructure::system

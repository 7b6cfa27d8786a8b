#ifndef DROV_COMMON_FILE_DESCRIPTOR_H_
#define DROV_COMMON_FILE_DESCRIPTOR_H_

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace drov::common {

/// Owns a POSIX file descriptor and closes it on every path out of scope.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  /// Closes the one held (ignoring the close's error) and takes `fd`.
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  /// Closes now and reports the close's own error (a delayed write error).
  int Close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_ = -1;
};

/// Writes all of `content`, retrying short and interrupted writes. Returns 0,
/// or the errno of the write that failed (what came before it is written).
inline int WriteFully(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    content.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

}  // namespace drov::common

#endif  // DROV_COMMON_FILE_DESCRIPTOR_H_

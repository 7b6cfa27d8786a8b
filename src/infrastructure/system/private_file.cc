#include "infrastructure/system/private_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "common/cancellation.h"
#include "common/file_descriptor.h"
#include "common/guid.h"

namespace drov::infrastructure::system {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void ThrowErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

using Descriptor = common::FileDescriptor;

void WriteAll(int fd, std::string_view content, const std::string& path) {
  if (const int error = common::WriteFully(fd, content)) ThrowErrno(error, "cannot write '" + path + "'");
}

// Makes the rename itself durable; a directory that cannot be synced (some
// network file systems) does not fail the write, which is complete already.
void SyncDirectory(const fs::path& directory) {
  const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::optional<std::string> ReadBoundedFile(const fs::path& path, std::size_t max_bytes) {
  // O_NONBLOCK so that opening a FIFO does not wait for a writer; it is
  // refused below like every other file that is not regular.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    ThrowErrno(errno, "cannot open '" + path.string() + "'");
  }
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) ThrowErrno(errno, "cannot read '" + path.string() + "'");
  if (S_ISDIR(info.st_mode)) ThrowErrno(EISDIR, "cannot read '" + path.string() + "'");
  if (!S_ISREG(info.st_mode)) ThrowErrno(EINVAL, "'" + path.string() + "' is not a regular file");

  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, "cannot read '" + path.string() + "'");
    }
    if (n == 0) return content;
    if (content.size() + static_cast<std::size_t>(n) > max_bytes) {
      throw FileTooLargeError("The file '" + path.string() + "' is larger than " + std::to_string(max_bytes) +
                              " bytes.");
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

void ReplaceFilePrivately(const fs::path& target, std::string_view temp_prefix, std::string_view content,
                          std::stop_token stop) {
  const fs::path directory = target.parent_path();
  const fs::path temp =
      directory / (std::string(temp_prefix) + common::Guid::NewGuid().ToStringN() + ".tmp");
  Descriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) ThrowErrno(errno, "cannot create '" + temp.string() + "'");
  try {
    // The umask can only take bits away from 0600; this pins it exactly.
    if (::fchmod(fd.get(), 0600) != 0) ThrowErrno(errno, "cannot set the mode of '" + temp.string() + "'");
    WriteAll(fd.get(), content, temp.string());
    if (::fsync(fd.get()) != 0) ThrowErrno(errno, "cannot sync '" + temp.string() + "'");
    if (fd.Close() != 0) ThrowErrno(errno, "cannot close '" + temp.string() + "'");
    common::ThrowIfCancellationRequested(stop);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
      ThrowErrno(errno, "cannot replace '" + target.string() + "'");
    }
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  SyncDirectory(directory);
}

ExclusiveFileLock::ExclusiveFileLock(const fs::path& lock_path, std::stop_token stop) {
  fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) ThrowErrno(errno, "cannot open the lock file '" + lock_path.string() + "'");
  // Polls instead of blocking so that Ctrl+C still ends a wait on a holder
  // that never lets go.
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    const int error = errno;
    if (error != EWOULDBLOCK && error != EINTR) {
      ::close(fd_);
      ThrowErrno(error, "cannot lock '" + lock_path.string() + "'");
    }
    if (stop.stop_requested()) {
      ::close(fd_);
      throw common::OperationCanceledError();
    }
    common::BeforeBlockingWait();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

ExclusiveFileLock::~ExclusiveFileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace drov::infrastructure::system

#include "infrastructure/mcp/client/pipe_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <memory>
#include <string>

namespace drov::infrastructure::mcp::client {
namespace {

using Clock = std::chrono::steady_clock;

/// A line this long goes into a pipe in one piece or not at all.
constexpr size_t kAtomicLine = PIPE_BUF;

/// A descriptor that becomes readable when `stop` fires, made only when a
/// write has to wait.
class StopSignal {
 public:
  explicit StopSignal(std::stop_token stop) : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ >= 0 && stop.stop_possible()) {
      callback_ = std::make_unique<std::stop_callback<Notify>>(std::move(stop), Notify{fd_});
    }
  }
  ~StopSignal() {
    callback_.reset();
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  struct Notify {
    int fd;
    void operator()() const { [[maybe_unused]] ssize_t n = ::eventfd_write(fd, 1); }
  };
  int fd_;
  std::unique_ptr<std::stop_callback<Notify>> callback_;
};

/// Milliseconds for poll until `deadline`; -1 for none.
int PollTimeout(Deadline deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
}

}  // namespace

PipeWriter::PipeWriter(int fd) : fd_(fd) {
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(fd_);
    throw McpClientError("Cannot create a pipe.");
  }
  wake_read_ = fds[0];
  wake_write_ = fds[1];
}

PipeWriter::~PipeWriter() {
  Close();
  ::close(wake_read_);
  ::close(wake_write_);
}

bool PipeWriter::failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

PipeWrite PipeWriter::WriteLine(std::string_view message, std::stop_token stop, Deadline deadline) {
  {
    std::unique_lock lock(mutex_);
    auto free = [&] { return !busy_ || closed_; };
    if (deadline) {
      changed_.wait_until(lock, stop, *deadline, free);
    } else {
      changed_.wait(lock, stop, free);
    }
    if (failed_) return PipeWrite::kFailed;
    if (busy_) return PipeWrite::kGaveUp;
    busy_ = true;
  }
  PipeWrite outcome = PipeWrite::kWritten;
  size_t written = 0;
  if (message.size() < kAtomicLine) {
    // One write, so that a short line (a cancellation, say) never goes in
    // half when the caller cannot wait.
    std::string line;
    line.reserve(message.size() + 1);
    line.append(message);
    line.push_back('\n');
    outcome = WriteAll(line.data(), line.size(), written, stop, deadline);
  } else {
    outcome = WriteAll(message.data(), message.size(), written, stop, deadline);
    if (outcome == PipeWrite::kWritten) {
      size_t end = 0;
      outcome = WriteAll("\n", 1, end, stop, deadline);
      written += end;
    }
  }
  std::lock_guard lock(mutex_);
  busy_ = false;
  waiting_for_room_ = false;
  // A line cut off leaves the server half a message: nothing can follow it.
  if (outcome == PipeWrite::kFailed || (outcome == PipeWrite::kGaveUp && written > 0)) failed_ = true;
  changed_.notify_all();
  return outcome;
}

PipeWrite PipeWriter::WriteAll(const char* data, size_t size, size_t& written, std::stop_token stop,
                               Deadline deadline) {
  std::unique_ptr<StopSignal> stop_signal;
  while (written < size) {
    const ssize_t n = ::write(fd_, data + written, size - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return PipeWrite::kFailed;
    // The pipe is full: the server has not read what it was sent.
    if (stop.stop_requested() || (deadline && Clock::now() >= *deadline)) return PipeWrite::kGaveUp;
    if (!stop_signal) stop_signal = std::make_unique<StopSignal>(stop);
    {
      std::lock_guard lock(mutex_);
      waiting_for_room_ = true;
    }
    pollfd fds[3] = {{fd_, POLLOUT, 0}, {wake_read_, POLLIN, 0}, {stop_signal->fd(), POLLIN, 0}};
    const int rc = ::poll(fds, stop_signal->fd() >= 0 ? 3 : 2, PollTimeout(deadline));
    if (rc < 0 && errno != EINTR) return PipeWrite::kFailed;
    if (fds[1].revents != 0) return PipeWrite::kFailed;  // closing
    if (fds[2].revents != 0) return PipeWrite::kGaveUp;
  }
  return PipeWrite::kWritten;
}

bool PipeWriter::Close() {
  std::unique_lock lock(mutex_);
  if (closed_) return false;
  closed_ = true;
  failed_ = true;
  const bool stuck = waiting_for_room_;
  [[maybe_unused]] ssize_t n = ::write(wake_write_, "x", 1);
  changed_.notify_all();
  // The writing thread sees the wake-up at once; the descriptor is closed
  // only when nobody polls it, so its number cannot be reused under them.
  changed_.wait(lock, [&] { return !busy_; });
  ::close(fd_);
  fd_ = -1;
  return stuck;
}

}  // namespace drov::infrastructure::mcp::client

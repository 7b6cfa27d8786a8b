#include "infrastructure/mcp/protocol/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace drov::infrastructure::mcp::protocol {
namespace {

constexpr size_t kReadChunk = 64 * 1024;
/// A line's memory beyond this is given back once it has been handled, so a
/// large message does not stay allocated for the rest of the session.
constexpr size_t kKeptCapacity = 1024 * 1024;

bool IsBlank(const std::string& line) {
  for (char c : line) {
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

}  // namespace

LineReader::LineReader(int fd, size_t max_line_bytes, int wake_fd)
    : fd_(fd), max_line_bytes_(max_line_bytes), wake_fd_(wake_fd) {}

LineStatus LineReader::Next(std::string& line) {
  if (line.capacity() > kKeptCapacity) std::string().swap(line);
  for (;;) {
    LineStatus status = LineStatus::kLine;
    if (TakeBufferedLine(line, status)) {
      if (status == LineStatus::kLine && IsBlank(line)) continue;
      return status;
    }
    if (at_end_) {
      const bool was_discarding = discarding_;
      discarding_ = false;
      if (was_discarding) return LineStatus::kTooLong;
      if (buffer_.size() == start_) return LineStatus::kEnd;
      line.assign(buffer_, start_, std::string::npos);
      buffer_.clear();
      start_ = scan_from_ = 0;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > max_line_bytes_) return LineStatus::kTooLong;
      if (IsBlank(line)) continue;
      return LineStatus::kLine;
    }
    if (!WaitReadable()) return LineStatus::kWoken;
    if (!Fill()) at_end_ = true;
  }
}

bool LineReader::TakeBufferedLine(std::string& line, LineStatus& status) {
  const size_t newline = buffer_.find('\n', scan_from_);
  if (newline == std::string::npos) {
    if (discarding_ || buffer_.size() - start_ > max_line_bytes_ + 1) {
      // Over the limit (one byte of slack for a CR before the LF): drop what
      // is held and keep dropping up to the line's end.
      discarding_ = true;
      std::string().swap(buffer_);
      start_ = scan_from_ = 0;
    } else {
      scan_from_ = buffer_.size();
    }
    return false;
  }
  size_t end = newline;
  if (end > start_ && buffer_[end - 1] == '\r') --end;
  if (discarding_ || end - start_ > max_line_bytes_) {
    discarding_ = false;
    status = LineStatus::kTooLong;
  } else if (start_ == 0 && end - start_ > kKeptCapacity) {
    // A large line that the buffer holds from its start is handed over
    // whole rather than copied; what follows it (less than one read) stays.
    std::string rest(buffer_, newline + 1);
    line = std::move(buffer_);
    line.resize(end);
    buffer_ = std::move(rest);
    start_ = scan_from_ = 0;
    status = LineStatus::kLine;
    return true;
  } else {
    line.assign(buffer_, start_, end - start_);
    status = LineStatus::kLine;
  }
  start_ = scan_from_ = newline + 1;
  if (start_ == buffer_.size()) {
    if (buffer_.capacity() > kKeptCapacity) {
      std::string().swap(buffer_);
    } else {
      buffer_.clear();
    }
    start_ = scan_from_ = 0;
  }
  return true;
}

bool LineReader::WaitReadable() {
  if (woken_) return false;
  if (wake_fd_ < 0) return true;
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  for (;;) {
    int rc = ::poll(fds, 2, -1);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return true;  // let the read report the failure
    if (fds[1].revents != 0) {
      woken_ = true;
      return false;
    }
    return true;
  }
}

bool LineReader::Fill() {
  if (start_ > 0) {
    // Drop the lines already handed out before growing the buffer.
    buffer_.erase(0, start_);
    scan_from_ -= start_;
    start_ = 0;
  }
  const size_t old_size = buffer_.size();
  buffer_.resize(old_size + kReadChunk);
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.data() + old_size, kReadChunk);
    if (n < 0 && errno == EINTR) continue;
    buffer_.resize(old_size + (n > 0 ? static_cast<size_t>(n) : 0));
    return n > 0;
  }
}

}  // namespace drov::infrastructure::mcp::protocol

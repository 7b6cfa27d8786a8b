#include "infrastructure/mcp/protocol/line_writer.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace drov::infrastructure::mcp::protocol {

bool LineWriter::WriteLine(std::string_view message) {
  std::lock_guard lock(mutex_);
  if (failed_.load()) return false;
  // The message and its LF go out together without a copy of the message,
  // which may be a large answer.
  iovec parts[2] = {{const_cast<char*>(message.data()), message.size()}, {const_cast<char*>("\n"), 1}};
  size_t written = 0;
  while (written < message.size() + 1) {
    const ssize_t n = ::writev(fd_, parts, 2);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_.store(true);
      return false;
    }
    written += static_cast<size_t>(n);
    // Move past what went out; what is left of the two parts follows.
    size_t done = static_cast<size_t>(n);
    for (iovec& part : parts) {
      const size_t taken = std::min(done, part.iov_len);
      part.iov_base = static_cast<char*>(part.iov_base) + taken;
      part.iov_len -= taken;
      done -= taken;
    }
  }
  return true;
}

}  // namespace drov::infrastructure::mcp::protocol

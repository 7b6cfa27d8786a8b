#ifndef DROV_INFRASTRUCTURE_MCP_PROTOCOL_LINE_WRITER_H_
#define DROV_INFRASTRUCTURE_MCP_PROTOCOL_LINE_WRITER_H_

#include <atomic>
#include <mutex>
#include <string_view>

namespace drov::infrastructure::mcp::protocol {

/// Writes newline-delimited messages to a descriptor, one whole line per
/// call, from any number of threads (calls are serialised, so lines never
/// interleave). After the first failed write (the peer went away) every
/// later call fails at once. The caller keeps SIGPIPE ignored.
class LineWriter {
 public:
  explicit LineWriter(int fd) : fd_(fd) {}

  /// Writes `message` and a LF. False when the line could not be written.
  bool WriteLine(std::string_view message);

  bool failed() const { return failed_.load(); }

 private:
  int fd_;
  std::mutex mutex_;
  std::atomic<bool> failed_{false};
};

}  // namespace drov::infrastructure::mcp::protocol

#endif  // DROV_INFRASTRUCTURE_MCP_PROTOCOL_LINE_WRITER_H_

#ifndef DROV_INFRASTRUCTURE_MCP_CLIENT_PIPE_WRITER_H_
#define DROV_INFRASTRUCTURE_MCP_CLIENT_PIPE_WRITER_H_

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string_view>

#include "infrastructure/mcp/client/mcp_client.h"

namespace drov::infrastructure::mcp::client {

/// What became of one line handed to PipeWriter.
enum class PipeWrite {
  /// The whole line is in the pipe.
  kWritten,
  /// The pipe is gone (the server closed its input) or the writer closed.
  kFailed,
  /// The caller's stop or deadline came first. When part of the line was
  /// written already the stream is cut: the writer has failed for good.
  kGaveUp,
};

/// Writes whole lines to a server's input pipe, which it owns, from any
/// number of threads; lines never interleave. A server that stops reading
/// fills the pipe, so every wait (for room in the pipe, or for another
/// thread's line to finish) gives up at the caller's stop token or deadline
/// and ends at Close: nothing here can hold a thread for longer than its
/// caller allows. The caller keeps SIGPIPE ignored.
class PipeWriter {
 public:
  /// Takes `fd` (made non-blocking here).
  explicit PipeWriter(int fd);
  ~PipeWriter();
  PipeWriter(const PipeWriter&) = delete;
  PipeWriter& operator=(const PipeWriter&) = delete;

  /// Writes `message` and a LF. A deadline already passed still writes when
  /// the writer is free and the pipe has room for the whole line at once
  /// (a line of up to 4096 bytes goes in whole or not at all).
  PipeWrite WriteLine(std::string_view message, std::stop_token stop, Deadline deadline);

  /// Ends every wait of a writing thread, closes the pipe (the server reads
  /// the end of its input once it has read what is in it) and fails every
  /// later write. Returns true when a line was waiting for room then: the
  /// server had stopped reading. Idempotent.
  bool Close();

  /// A line was cut off or the pipe is gone: nothing more can be written.
  bool failed() const;

 private:
  /// Writes the bytes at `data` (of `size`), waiting for room as allowed;
  /// `written` says how far it got when the wait gave up or the pipe failed.
  PipeWrite WriteAll(const char* data, size_t size, size_t& written, std::stop_token stop, Deadline deadline);

  int fd_;
  int wake_read_ = -1;
  int wake_write_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  bool busy_ = false;
  bool waiting_for_room_ = false;
  bool failed_ = false;
  bool closed_ = false;
};

}  // namespace drov::infrastructure::mcp::client

#endif  // DROV_INFRASTRUCTURE_MCP_CLIENT_PIPE_WRITER_H_

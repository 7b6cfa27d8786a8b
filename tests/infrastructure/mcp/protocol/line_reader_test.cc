#include "infrastructure/mcp/protocol/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace drov::infrastructure::mcp::protocol {
namespace {

/// A pipe whose write end a test fills from a thread (a pipe buffer holds
/// far less than the long lines below).
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe2(fds_, O_CLOEXEC), 0); }
  ~Pipe() {
    if (writer_.joinable()) writer_.join();
    CloseWrite();
    ::close(fds_[0]);
  }
  int read_fd() const { return fds_[0]; }
  int write_fd() const { return fds_[1]; }
  void WriteAndClose(std::string data) {
    writer_ = std::thread([this, data = std::move(data)] {
      size_t done = 0;
      while (done < data.size()) {
        ssize_t n = ::write(fds_[1], data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      CloseWrite();
    });
  }
  void CloseWrite() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
  std::thread writer_;
};

/// Everything the reader reports until the end: lines as they are, an
/// over-long line as "<too long>".
std::vector<std::string> ReadAll(const std::string& input, size_t max_line_bytes) {
  Pipe pipe;
  pipe.WriteAndClose(input);
  LineReader reader(pipe.read_fd(), max_line_bytes);
  std::vector<std::string> out;
  std::string line;
  for (;;) {
    LineStatus status = reader.Next(line);
    if (status == LineStatus::kEnd) break;
    out.push_back(status == LineStatus::kTooLong ? "<too long>" : line);
  }
  return out;
}

// Hostile input, the whole suite [label: hostile]
TEST(LineReaderTest, SplitsMessagesAtLineFeeds) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\n  \r\n\t\nb", {"a", "b"}},
      {"a\r", {"a"}},
      {"x\ry\n", {"x\ry"}},
      {"", {}},
      // The limit is 8 bytes of content; a CR before the LF does not count.
      {"12345678\n123456789\nok\n", {"12345678", "<too long>", "ok"}},
      {"12345678\r\n", {"12345678"}},
      {"1234567890123\n", {"<too long>"}},
      {"1234567890123", {"<too long>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ReadAll(c.input, 8), c.lines);
  }
}

TEST(LineReaderTest, DropsAnOverLongLineWithoutHoldingItAndGoesOn) {
  // Far longer than one read and the limit: the reader must discard it as it
  // streams by and still find the line after it.
  std::string input = std::string(3 * 1024 * 1024, 'x') + "\n{\"after\":1}\n";
  EXPECT_EQ(ReadAll(input, 64 * 1024), (std::vector<std::string>{"<too long>", "{\"after\":1}"}));
}

TEST(LineReaderTest, WakeDescriptorInterruptsAWaitingRead) {
  Pipe input;
  Pipe wake;
  LineReader reader(input.read_fd(), 1024, wake.read_fd());
  std::thread poke([&] { ASSERT_EQ(::write(wake.write_fd(), "x", 1), 1); });
  std::string line;
  EXPECT_EQ(reader.Next(line), LineStatus::kWoken);
  poke.join();
}

}  // namespace
}  // namespace drov::infrastructure::mcp::protocol

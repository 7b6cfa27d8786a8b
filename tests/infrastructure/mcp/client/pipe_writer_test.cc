#include "infrastructure/mcp/client/pipe_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace drov::infrastructure::mcp::client {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// A pipe whose reading end the test holds and never reads, filled to the
/// brim: the state of a server that stopped reading its input.
struct FullPipe {
  int read_end = -1;
  int write_end = -1;
  FullPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    read_end = fds[0];
    write_end = fds[1];
    ::fcntl(write_end, F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'f');
    while (::write(write_end, block.data(), block.size()) > 0) {
    }
    while (::write(write_end, "f", 1) > 0) {
    }
  }
  ~FullPipe() { ::close(read_end); }
};

// Every way a wait for room ends, and what it leaves behind: a short line
// given up on was not written at all (the writer goes on); a line cut in
// the middle ends the writer.
TEST(PipeWriterTest, AWaitForRoomEndsAtTheCallersBound) {
  ::signal(SIGPIPE, SIG_IGN);
  struct Case {
    const char* name;
    size_t line_bytes;
    bool deadline;
    bool stop;
    PipeWrite expected;
    bool failed_after;
  };
  const Case cases[] = {
      {"deadline, short line", 100, true, false, PipeWrite::kGaveUp, false},
      {"stop, short line", 100, false, true, PipeWrite::kGaveUp, false},
      {"deadline, line cut", 256 * 1024, true, false, PipeWrite::kGaveUp, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FullPipe pipe;
    // Room for part of a long line, so that it is cut.
    char drained[8192];
    if (c.line_bytes > 4096) {
      ASSERT_GT(::read(pipe.read_end, drained, sizeof drained), 0);
    }
    PipeWriter writer(pipe.write_end);
    std::stop_source stop;
    std::thread stopper([&] {
      std::this_thread::sleep_for(100ms);
      if (c.stop) stop.request_stop();
    });
    const auto started = Clock::now();
    const PipeWrite outcome = writer.WriteLine(std::string(c.line_bytes, 'x'), stop.get_token(),
                                               c.deadline ? Deadline(started + 100ms) : std::nullopt);
    stopper.join();
    EXPECT_EQ(outcome, c.expected);
    EXPECT_LT(Clock::now() - started, 5s);
    EXPECT_EQ(writer.failed(), c.failed_after);
  }
}

// A thread that waits without a bound of its own (the reader answering the
// server's requests) holds the writer; a caller with a deadline gives up
// waiting for it, and Close ends that thread's wait too.
TEST(PipeWriterTest, CallersNeverWaitBehindAStuckWriterForLongerThanTheirBound) {
  ::signal(SIGPIPE, SIG_IGN);
  FullPipe pipe;
  PipeWriter writer(pipe.write_end);
  auto stuck = std::async(std::launch::async, [&] { return writer.WriteLine("answer", {}, std::nullopt); });
  std::this_thread::sleep_for(50ms);
  const auto started = Clock::now();
  EXPECT_EQ(writer.WriteLine("request", {}, Clock::now() + 100ms), PipeWrite::kGaveUp);
  EXPECT_LT(Clock::now() - started, 5s);
  EXPECT_EQ(stuck.wait_for(0ms), std::future_status::timeout);

  EXPECT_TRUE(writer.Close()) << "a line was waiting for room: the server was not reading";
  EXPECT_EQ(stuck.get(), PipeWrite::kFailed);
  EXPECT_EQ(writer.WriteLine("later", {}, std::nullopt), PipeWrite::kFailed);
}

TEST(PipeWriterTest, WritesWholeLinesAndFailsWhenTheReaderIsGone) {
  ::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  PipeWriter writer(fds[1]);
  ASSERT_EQ(writer.WriteLine("one", {}, Clock::now()), PipeWrite::kWritten);
  EXPECT_FALSE(writer.Close()) << "nothing was waiting";
  std::string read(16, '\0');
  read.resize(static_cast<size_t>(::read(fds[0], read.data(), read.size())));
  EXPECT_EQ(read, "one\n");
  ::close(fds[0]);

  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::close(fds[0]);
  PipeWriter orphan(fds[1]);
  EXPECT_EQ(orphan.WriteLine("lost", {}, std::nullopt), PipeWrite::kFailed);
  EXPECT_TRUE(orphan.failed());
}

}  // namespace
}  // namespace drov::infrastructure::mcp::client

/*
 * Runs the hook reader against real pipes and checks both the parsed payload and the exact
 * diagnostics. Most tests go through one helper, which writes the text from a second thread,
 * captures standard error only around the read, then drains the pipe to see what the reader left
 * behind. The cases cover accepted JSON, malformed input, the nesting and size limits,
 * cancellation and an unreadable descriptor.
 */
#include "infrastructure/hooks/hook_io_adapter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace drov::infrastructure::hooks {
namespace {

using domain::hooks::JsonPayload;

constexpr std::size_t kLimit = HookIoAdapter::kLimitBytes;
constexpr const char* kPrefix = "drov hook: failed to read stdin: ";

/// Feeds a text through a pipe to the reader, the way an agent does, and
/// keeps what the reader wrote on standard error and left unread.
struct PipeRead {
  std::optional<JsonPayload> payload;
  std::string err;
  std::string unread;
};

PipeRead ReadThroughPipe(const std::string& text, bool cancelled = false) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // Writing needs its own thread because a text larger than the pipe's buffer blocks the writer
  // until someone reads.
  std::thread writer([&] {
    std::size_t done = 0;
    // A write may take only part of the text, so each round resumes at the first unsent byte.
    while (done < text.size()) {
      ssize_t n = write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // Closing the write end gives the reader, and the drain loop below, their end of file.
    close(fds[1]);
  });
  std::stop_source stop;
  // The stop is requested before the read begins, so the cancelled case does not depend on timing.
  if (cancelled) stop.request_stop();
  PipeRead result;
  ::testing::internal::CaptureStderr();
  result.payload = HookIoAdapter(fds[0]).ReadStdin(stop.get_token());
  result.err = ::testing::internal::GetCapturedStderr();
  char buffer[4096];
  // Draining must come before the join: after an early return by the reader, a writer blocked on a
  // full pipe would never finish. The read end stays open until after the join, since writing to a
  // pipe without readers raises SIGPIPE.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    result.unread.append(buffer, static_cast<std::size_t>(n));
  writer.join();
  close(fds[0]);
  return result;
}

// A JSON string literal that takes exactly `size` bytes.
std::string StringDocument(std::size_t size) { return "\"" + std::string(size - 2, 'a') + "\""; }

// Hostile input, the whole suite [label: hostile]
TEST(HookIoAdapterTest, ReadsAnyJsonValueWhole) {
  for (const char* text : {R"({"tool_name":"Bash","tool_input":{"command":"ls"}})", "[1,2]",
                           "\"s\"", "null", "\xEF\xBB\xBF{}", " \n{\"a\":1}\r\n\t "}) {
    SCOPED_TRACE(text);
    PipeRead read = ReadThroughPipe(text);
    // The optional separates a parsed JSON null, which counts as a value, from a failed read.
    ASSERT_TRUE(read.payload.has_value());
    EXPECT_EQ(read.err, "");
  }
  PipeRead ordered = ReadThroughPipe(R"({"z":1,"a":2})");
  ASSERT_TRUE(ordered.payload.has_value());
  // Keys must keep their input order; a sorting JSON object would put "a" before "z".
  EXPECT_EQ((*ordered.payload)->dump(), R"({"z":1,"a":2})");
}

TEST(HookIoAdapterTest, ReportsWhatIsNotOneStrictJsonDocument) {
  for (const char* text : {"", "   ", "{", "{} {}", "{}x", R"({"a":1,})", "{/* c */}", "[1,]",
                           "{'a':1}", "\"\xFF\""}) {
    SCOPED_TRACE(text);
    PipeRead read = ReadThroughPipe(text);
    EXPECT_FALSE(read.payload.has_value());
    EXPECT_EQ(read.err.rfind(kPrefix, 0), 0u) << read.err;
    EXPECT_EQ(read.err.back(), '\n');
    // The first newline is also the last character, so the diagnostic is exactly one line.
    EXPECT_EQ(read.err.find('\n'), read.err.size() - 1);
    EXPECT_EQ(read.err.find("json.exception"), std::string::npos) << read.err;
  }
  EXPECT_EQ(ReadThroughPipe(" \n").err,
            std::string(kPrefix) + "it is empty; the agent writes its hook payload (JSON) there\n");
}

TEST(HookIoAdapterTest, NestingDeeperThanSixtyFourLevelsIsRefused) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(ReadThroughPipe(nested(64)).payload.has_value());
  PipeRead deep = ReadThroughPipe(nested(65));
  EXPECT_FALSE(deep.payload.has_value());
  EXPECT_EQ(deep.err.rfind(kPrefix, 0), 0u);
  // Brackets inside strings are text, escaped quotes included.
  EXPECT_TRUE(ReadThroughPipe("[\"\\\"" + std::string(100, '[') + "\"]").payload.has_value());
}

TEST(HookIoAdapterTest, ReadsAtMostOneMebibyte) {
  PipeRead exact = ReadThroughPipe(StringDocument(kLimit));
  ASSERT_TRUE(exact.payload.has_value());
  // The two quotes count towards the limit, leaving kLimit - 2 characters of content.
  EXPECT_EQ((*exact.payload)->get_ref<const std::string&>().size(), kLimit - 2);

  PipeRead over = ReadThroughPipe(StringDocument(kLimit + 1));
  EXPECT_FALSE(over.payload.has_value());
  EXPECT_EQ(over.err.rfind(kPrefix, 0), 0u);
  EXPECT_EQ(over.unread, "\"");  // the byte past the cap was left in the pipe
  EXPECT_LT(over.err.size(), 300u) << "the diagnostic must not echo the input";

  // A complete document followed by white space past the cap is accepted,
  // and what lies past the cap is never consumed.
  std::string text = "{}" + std::string(kLimit - 2, ' ') + "   trailing";
  PipeRead padded = ReadThroughPipe(text);
  EXPECT_TRUE(padded.payload.has_value());
  // Two braces and kLimit - 2 spaces fill the cap exactly, so the unread part starts at the next
  // byte.
  EXPECT_EQ(padded.unread, "   trailing");
}

TEST(HookIoAdapterTest, ACancelledReadIsReported) {
  PipeRead read = ReadThroughPipe("{}", /*cancelled=*/true);
  EXPECT_FALSE(read.payload.has_value());
  EXPECT_EQ(read.err, std::string(kPrefix) + "The operation was canceled.\n");
}

TEST(HookIoAdapterTest, AClosedStandardInputIsReported) {
  ::testing::internal::CaptureStderr();
  // The test never opens this descriptor number, so reading from it is expected to fail.
  auto payload = HookIoAdapter(/*input_fd=*/987).ReadStdin({});
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(payload.has_value());
  EXPECT_EQ(err.rfind(kPrefix, 0), 0u) << err;
}

}  // namespace
}  // namespace drov::infrastructure::hooks

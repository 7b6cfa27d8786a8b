#include "infrastructure/hooks/hook_io_adapter.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "common/cancellation.h"
#include "common/json_parse.h"
#include "common/text.h"

namespace drov::infrastructure::hooks {

using domain::hooks::JsonPayload;

namespace {

// One page: a larger buffer on the stack pushes every call below it onto
// stack pages the process would not touch otherwise.
constexpr std::size_t kChunkBytes = 4096;
// How long one wait for input lasts before the stop request is checked again.
constexpr int kPollSliceMs = 50;

class OperationCanceled : public std::runtime_error {
 public:
  OperationCanceled() : std::runtime_error("The operation was canceled.") {}
};

// Throws when containers nest deeper than `max_depth`. Brackets inside
// strings do not count; syntax is left to the parser.
void CheckDepth(const std::string& text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) {
        throw std::runtime_error("The maximum configured depth of " + std::to_string(max_depth) +
                                 " has been exceeded.");
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
}
}  // namespace

std::size_t HookIoAdapter::LimitedStream::Read(char* buffer, std::size_t count,
                                               const std::stop_token& stop) {
  if (read_ >= limit_) return 0;
  count = std::min(count, limit_ - read_);
  for (;;) {
    if (stop.stop_requested()) throw OperationCanceled();
    pollfd request{fd_, POLLIN, 0};
    int ready = ::poll(&request, 1, 0);
    if (ready == 0) {
      common::BeforeBlockingWait();
      ready = ::poll(&request, 1, kPollSliceMs);
    }
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    ssize_t n = ::read(fd_, buffer, count);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw std::system_error(errno, std::generic_category());
    }
    read_ += static_cast<std::size_t>(n);
    return static_cast<std::size_t>(n);
  }
}

std::string HookIoAdapter::ReadAll(const std::stop_token& stop) const {
  LimitedStream stream(input_fd_, kLimitBytes);
  // Appended from a small buffer: growing the string by whole chunks would
  // zero (and so touch) pages a payload of a few hundred bytes never needs.
  char chunk[kChunkBytes];
  std::string text;
  for (;;) {
    std::size_t n = stream.Read(chunk, kChunkBytes, stop);
    if (n == 0) return text;
    text.append(chunk, n);
  }
}

JsonPayload HookIoAdapter::ParsePayload(const std::string& text) {
  if (common::IsNullOrWhiteSpace(text)) {
    throw std::runtime_error("it is empty; the agent writes its hook payload (JSON) there");
  }
  CheckDepth(text, kMaxDepth);
  try {
    return std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::parse(text));
  } catch (const nlohmann::ordered_json::parse_error& failure) {
    // Without the library's tag, and without the token the parser stopped
    // at: for a cut-off string that is up to the whole megabyte of input.
    throw std::runtime_error(common::ShortJsonParseMessage(failure.what()));
  }
}

std::optional<JsonPayload> HookIoAdapter::ReadStdin(std::stop_token stop) const {
  try {
    return ParsePayload(ReadAll(stop));
  } catch (const std::exception& failure) {
    std::string line = std::string("drov hook: failed to read stdin: ") + failure.what() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return std::nullopt;
  }
}

}  // namespace drov::infrastructure::hooks

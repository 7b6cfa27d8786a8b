#include "infrastructure/mcp/oauth/oauth_callback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/result.h"
#include "common/text.h"

namespace drov::infrastructure::mcp::oauth {
namespace {

constexpr std::size_t kMaxRequestHeadBytes = 16 * 1024;
// A browser sends its request at once; a client that dawdles longer than
// this is dropped so it cannot hold the listener.
constexpr int kClientTimeoutSeconds = 5;

[[noreturn]] void ThrowErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes become bytes; a malformed escape stays as written, and
// bytes that do not form UTF-8 become U+FFFD.
std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return common::SanitizeUtf8(out);
}

void SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return;  // the browser went away; nothing to tell it
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void Respond(int fd, std::string_view status, std::string_view content_type, std::string_view body) {
  std::string response = "HTTP/1.1 " + std::string(status) + "\r\nContent-Type: " + std::string(content_type) +
                         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  response.append(body);
  SendAll(fd, response);
}

// The request head, up to the blank line; empty when the client sent none.
std::string ReadHead(int fd) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestHeadBytes) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  return head;
}

}  // namespace

OAuthCallbackListener::OAuthCallbackListener() { Bind(); }

OAuthCallbackListener::OAuthCallbackListener(int preferred_port) {
  if (preferred_port > 0 && preferred_port < 65536) {
    port_ = preferred_port;
    try {
      Bind();
      return;
    } catch (const std::system_error&) {
      port_ = 0;  // taken: any free port, and the sign-in copes with the change
    }
  }
  Bind();
}

OAuthCallbackListener::~OAuthCallbackListener() { Stop(); }

void OAuthCallbackListener::Bind() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) ThrowErrno("cannot create the callback socket");
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int error = errno;
    ::close(fd);
    throw std::system_error(error, std::generic_category(), "cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  listen_fd_ = fd;
}

void OAuthCallbackListener::Start() {
  if (started_) return;
  if (listen_fd_ < 0) Bind();
  if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) ThrowErrno("cannot create a pipe");
  {
    // Each authorization request waits for its own redirect, never an
    // earlier one's code.
    std::lock_guard<std::mutex> lock(mutex_);
    result_.reset();
  }
  thread_ = std::thread([this, listen_fd = listen_fd_, wake_fd = wake_pipe_[0]] { Serve(listen_fd, wake_fd); });
  started_ = true;
}

std::string OAuthCallbackListener::GetRedirectUri() const {
  if (!started_) {
    throw common::InvalidOperationError(
        "GetRedirectUri() called before Start(). The listener must be started to publish a bound redirect URI.");
  }
  return "http://127.0.0.1:" + std::to_string(port_) + "/callback";
}

void OAuthCallbackListener::Stop() {
  if (thread_.joinable()) {
    const char wake = 1;
    while (::write(wake_pipe_[1], &wake, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  for (int& fd : wake_pipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
  started_ = false;
}

OAuthCallbackResult OAuthCallbackListener::WaitForCallback(std::chrono::milliseconds timeout, std::stop_token stop) {
  if (!started_) throw common::InvalidOperationError("Listener not started.");
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (arrived_.wait_for(lock, stop, timeout, [this] { return result_.has_value(); })) return *result_;
  }
  Stop();
  return {};
}

std::optional<OAuthCallbackResult> OAuthCallbackListener::Arrived() {
  std::lock_guard<std::mutex> lock(mutex_);
  return result_;
}

void OAuthCallbackListener::Serve(int listen_fd, int wake_fd) {
  for (;;) {
    pollfd watched[2] = {{listen_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[1].revents != 0) return;
    if ((watched[0].revents & POLLIN) == 0) continue;
    const int client = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Answer(client);
    ::close(client);
  }
}

void OAuthCallbackListener::Answer(int client) {
  timeval limit{kClientTimeoutSeconds, 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  const std::string head = ReadHead(client);
  const std::string_view request_line = std::string_view(head).substr(0, head.find("\r\n"));
  // "METHOD SP request-target SP HTTP-version"
  const std::size_t first_space = request_line.find(' ');
  const std::size_t last_space = request_line.rfind(' ');
  if (first_space == std::string_view::npos || last_space <= first_space) {
    Respond(client, "400 Bad Request", "text/plain; charset=utf-8", "Bad Request");
    return;
  }
  const std::string_view target = request_line.substr(first_space + 1, last_space - first_space - 1);
  const std::size_t question = target.find('?');
  const std::string_view path = target.substr(0, question);
  const std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  if (path == "/callback" || path.starts_with("/callback/")) {
    std::optional<OAuthCallbackResult> delivered;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!result_) {
        result_ = ParseQueryString(query);
        delivered = result_;
      }
    }
    if (delivered) {
      arrived_.notify_all();
      Respond(client, "200 OK", "text/html; charset=utf-8", CallbackPage(*delivered));
      return;
    }
  }
  Respond(client, "404 Not Found", "text/plain; charset=utf-8", "Not Found");
}

OAuthCallbackResult OAuthCallbackListener::ParseQueryString(std::string_view query) {
  OAuthCallbackResult result;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view part = query.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = part.find('=');
    if (part.empty() || equals == std::string_view::npos) continue;
    const std::string name = PercentDecode(part.substr(0, equals));
    std::string value = PercentDecode(part.substr(equals + 1));
    if (common::EqualsIgnoreCaseAscii(name, "code")) {
      result.code = std::move(value);
    } else if (common::EqualsIgnoreCaseAscii(name, "error")) {
      result.error = std::move(value);
    } else if (common::EqualsIgnoreCaseAscii(name, "state")) {
      result.state = std::move(value);
    } else if (common::EqualsIgnoreCaseAscii(name, "error_description")) {
      result.error_description = std::move(value);
    }
  }
  return result;
}

std::string OAuthCallbackListener::CallbackPage(const OAuthCallbackResult& result) {
  const bool completed = result.code.has_value() && !result.error.has_value();
  return std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Drov</title></head><body><h1>") +
         (completed ? "Authorization complete" : "Authorization failed") +
         "</h1><p>You may close this window and return to the terminal.</p></body></html>";
}

}  // namespace drov::infrastructure::mcp::oauth

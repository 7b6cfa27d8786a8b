#ifndef DROV_TESTS_MCP_HTTP_PEERS_H_
#define DROV_TESTS_MCP_HTTP_PEERS_H_

// Real HTTP MCP peers for the tests: the pinned reference server-everything
// in its Streamable HTTP and SSE forms, and a proxy that cuts event streams.
// Every one is started through tools/loopback_listen.cjs, so it listens on
// 127.0.0.1 only, and is stopped by its process id when it goes out of scope.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "background_process.h"
#include "test_support.h"

namespace drov::testing {

/// A port on 127.0.0.1 that nothing listened on a moment ago.
inline int FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

/// A socket on 127.0.0.1 that takes connections (the kernel completes them)
/// but never reads or answers: a server that hangs, or another program that
/// holds `port` (0: any free one).
class SilentLoopbackServer {
 public:
  explicit SilentLoopbackServer(int port = 0) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    const int yes = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(fd_);
      throw std::runtime_error("cannot listen");
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentLoopbackServer() { ::close(fd_); }
  SilentLoopbackServer(const SilentLoopbackServer&) = delete;
  SilentLoopbackServer& operator=(const SilentLoopbackServer&) = delete;

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int fd_;
  int port_ = 0;
};

/// A node program of the test peers or tools, bound to 127.0.0.1, that
/// prints `ready_prefix` once it listens.
class NodePeer {
 public:
  NodePeer(const std::vector<std::string>& script_and_args, const std::string& ready_prefix, int port,
           const std::filesystem::path& log)
      : port_(port) {
    std::vector<std::string> argv = {"node", "--require", std::string(DROV_TEST_TOOLS) + "/loopback_listen.cjs"};
    argv.insert(argv.end(), script_and_args.begin(), script_and_args.end());
    process_ = std::make_unique<BackgroundProcess>(argv, log, std::map<std::string, std::optional<std::string>>{
                                                                  {"PORT", std::to_string(port)}});
    if (!process_->WaitForLine(ready_prefix, std::chrono::seconds(20))) {
      throw std::runtime_error("peer did not start: " + process_->Log());
    }
  }
  int port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::string Log() const { return process_->Log(); }

 private:
  int port_;
  std::unique_ptr<BackgroundProcess> process_;
};

inline std::filesystem::path EverythingScript() {
  return std::filesystem::path(DROV_PEERS) / "node_modules/@modelcontextprotocol/server-everything/dist/index.js";
}

/// server-everything in "streamableHttp" (POST /mcp) or "sse" (GET /sse,
/// POST /message) form.
inline std::unique_ptr<NodePeer> StartEverything(const std::string& mode, const std::filesystem::path& log) {
  const std::string ready = mode == "sse" ? "Server is running on port" : "MCP Streamable HTTP Server listening";
  return std::make_unique<NodePeer>(std::vector<std::string>{EverythingScript().string(), mode}, ready,
                                    FreeLoopbackPort(), log);
}

/// tools/cutting_proxy.cjs in front of `target_port`.
inline std::unique_ptr<NodePeer> StartCuttingProxy(int target_port, const std::filesystem::path& log) {
  int port = FreeLoopbackPort();
  return std::make_unique<NodePeer>(
      std::vector<std::string>{std::string(DROV_TEST_TOOLS) + "/cutting_proxy.cjs", std::to_string(target_port)},
      "listening", port, log);
}

}  // namespace drov::testing

#endif  // DROV_TESTS_MCP_HTTP_PEERS_H_

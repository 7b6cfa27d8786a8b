// An upstream HTTP server that restarts between two drov_mcp calls of one
// `drov serve` session: the second call connects again and succeeds, whether
// the server says it no longer knows the session with 404 (the protocol's
// answer), with 400 (server-everything's "No valid session ID provided", the
// SDK's one-session transport's "Server not initialized"), or, in the SSE
// form, closed the event stream.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/serve_session.h"
#include "mcp_http_peers.h"
#include "test_support.h"

namespace drov::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::filesystem::path kPeers = DROV_PEERS;

struct Case {
  const char* name;
  const char* transport;
  const char* path;
  /// Starts the server on `port`; `log` takes its output.
  std::unique_ptr<NodePeer> (*start)(int port, const std::filesystem::path& log);
};

std::unique_ptr<NodePeer> EverythingOn(const std::string& mode, int port, const std::filesystem::path& log) {
  const std::string ready = mode == "sse" ? "Server is running on port" : "MCP Streamable HTTP Server listening";
  return std::make_unique<NodePeer>(std::vector<std::string>{EverythingScript().string(), mode}, ready, port, log);
}

std::unique_ptr<NodePeer> SessionServerOn(const std::string& mode, int port, const std::filesystem::path& log) {
  return std::make_unique<NodePeer>(std::vector<std::string>{(kPeers / "session_http_server.mjs").string(), mode},
                                    "listening", port, log);
}

const Case kCases[] = {
    {"404 for a session not known", "streamableHttp", "/mcp",
     [](int port, const std::filesystem::path& log) { return SessionServerOn("sessions", port, log); }},
    {"400 from a transport not initialized", "streamableHttp", "/mcp",
     [](int port, const std::filesystem::path& log) { return SessionServerOn("single", port, log); }},
    {"400 from server-everything", "streamableHttp", "/mcp",
     [](int port, const std::filesystem::path& log) { return EverythingOn("streamableHttp", port, log); }},
    {"SSE stream closed", "sse", "/sse",
     [](int port, const std::filesystem::path& log) { return EverythingOn("sse", port, log); }},
};

TEST(McpSessionRecoveryTest, ACallAfterTheServerRestartedConnectsAgain) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const int port = FreeLoopbackPort();
    std::unique_ptr<NodePeer> server = c.start(port, dir.path() / "server1.log");
    dir.Write(".drov/mcp-servers.json",
              json{{"servers", {{{"name", "up"}, {"transport", c.transport}, {"endpoint", server->Url(c.path)}}}}}
                  .dump());
    ServeSession serve(dir.path(), dir.path());
    auto call = [&](int id, const std::string& message) {
      serve.Call(id, "drov_mcp",
                 {{"action", "invoke"},
                  {"server", "up"},
                  {"tool", "echo"},
                  {"arguments", json{{"message", message}}.dump()}});
      return serve.TextOf(id, 60s);
    };
    SCOPED_TRACE(server->Log());
    EXPECT_NE(call(1, "before").find("\nDETAILS\n"), std::string::npos);

    server.reset();  // stopped by its id, and started again on the same port
    server = c.start(port, dir.path() / "server2.log");
    const std::string after = call(2, "after");
    EXPECT_NE(after.find("completed in"), std::string::npos) << after;
    EXPECT_NE(after.find("after"), std::string::npos) << after;
    // The session goes on with the new connection.
    EXPECT_NE(call(3, "again").find("again"), std::string::npos);
  }
}

}  // namespace
}  // namespace drov::testing

#include "infrastructure/mcp/client/stdio_mcp_client.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "common/cancellation.h"
#include "test_support.h"

namespace drov::infrastructure::mcp::client {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;

const std::filesystem::path kPeers = DROV_PEERS;

bool PeerInstalled(const char* relative) {
  if (std::filesystem::exists(kPeers / relative)) return true;
  ADD_FAILURE() << "test peer missing: " << (kPeers / relative) << " (run scripts/setup.sh --tests)";
  return false;
}

StdioClientOptions TestServer() {
  return StdioClientOptions{"node", {(kPeers / "test_server.mjs").string()}, "test", 64u * 1024u * 1024u, 60000ms, "1"};
}

std::string Text(const protocol::McpCallToolResult& result) {
  std::string text;
  for (const auto& block : result.content) text += block.text;
  return text;
}

Deadline In(std::chrono::milliseconds ms) { return std::chrono::steady_clock::now() + ms; }

// Hostile input, the whole suite [label: hostile]
TEST(StdioMcpClientTest, TalksToTheReferenceServer) {
  if (!PeerInstalled("node_modules/@modelcontextprotocol/server-everything/dist/index.js")) return;
  StdioClientOptions options{
      "node",
      {(kPeers / "node_modules/@modelcontextprotocol/server-everything/dist/index.js").string(), "stdio"},
      "every"};
  auto client = StdioMcpClient::Connect(options, {}, std::nullopt);
  auto tools = client->ListTools({}, std::nullopt);
  auto echo = std::find_if(tools.begin(), tools.end(), [](const auto& t) { return t.name == "echo"; });
  ASSERT_NE(echo, tools.end());
  EXPECT_NE(echo->input_schema_json.find("\"message\""), std::string::npos);

  EXPECT_EQ(Text(client->CallTool("echo", {{"message", "h\u00e9llo"}}, {}, std::nullopt)), "Echo: h\u00e9llo");
  auto image = client->CallTool("get-tiny-image", ordered_json::object(), {}, std::nullopt);
  ASSERT_GE(image.content.size(), 2u);
  bool has_image = false;
  for (const auto& block : image.content) {
    if (block.type == "image") has_image = !block.data.empty() && block.mime_type == "image/png";
  }
  EXPECT_TRUE(has_image);
}

TEST(StdioMcpClientTest, MisbehavingToolsFailClearlyAndTheConnectionGoesOn) {
  if (!PeerInstalled("node_modules/@modelcontextprotocol/sdk/package.json")) return;
  auto client = StdioMcpClient::Connect(TestServer(), {}, std::nullopt);  // after a non-JSON line

  auto failed = client->CallTool("fail", ordered_json::object(), {}, std::nullopt);
  EXPECT_EQ(failed.is_error, true);
  EXPECT_EQ(Text(failed), "denied");

  EXPECT_THROW(client->CallTool("hang", ordered_json::object(), {}, In(300ms)), McpDeadlineExceeded);

  // Two overlapping calls: cancelling one leaves the other answered.
  std::stop_source cancel;
  auto cancelled = std::async(std::launch::async, [&] {
    return client->CallTool("hang", ordered_json::object(), cancel.get_token(), std::nullopt);
  });
  auto slow = std::async(std::launch::async, [&] {
    return client->CallTool("slow", {{"ms", 200}}, {}, std::nullopt);
  });
  cancel.request_stop();
  EXPECT_THROW(cancelled.get(), common::OperationCanceledError);
  EXPECT_EQ(Text(slow.get()), "slept 200");

  auto big = client->CallTool("big", {{"mib", 20}}, {}, std::nullopt);
  EXPECT_EQ(Text(big).size(), 20u * 1024u * 1024u);

  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(client->CallTool("crash", ordered_json::object(), {}, std::nullopt), McpClientError);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "the crash was not noticed at once";
  EXPECT_THROW(client->CallTool("echo", {{"message", "after"}}, {}, std::nullopt), McpClientError);
}

TEST(StdioMcpClientTest, ConnectFailuresLeaveNothingRunning) {
  EXPECT_THROW(StdioMcpClient::Connect({"drov-no-such-program", {}, "missing"}, {}, std::nullopt), McpClientError);

  // A server that never answers the handshake: the caller's deadline is a
  // deadline, the handshake's own limit a plain failure.
  StdioClientOptions never{"sleep", {"300"}, "sleeper"};
  EXPECT_THROW(StdioMcpClient::Connect(never, {}, In(300ms)), McpDeadlineExceeded);
  never.initialize_timeout = 300ms;
  try {
    StdioMcpClient::Connect(never, {}, std::nullopt);
    ADD_FAILURE() << "connected to sleep";
  } catch (const McpDeadlineExceeded&) {
    ADD_FAILURE() << "the handshake's own limit must not look like the caller's deadline";
  } catch (const McpClientError&) {
  }
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(StdioMcpClient::Connect(never, stop.get_token(), std::nullopt), common::OperationCanceledError);
}

}  // namespace
}  // namespace drov::infrastructure::mcp::client

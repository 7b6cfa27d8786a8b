// An upstream server whose listing and answers hold bytes that are not
// UTF-8 (tests/peers/bad_bytes_server.mjs), over stdio, Streamable HTTP
// with JSON and with event-stream answers, and the older SSE transport:
// Drov replaces them with U+FFFD exactly where the SDK's own client does
// (tests/peers/sdk_upstream.mjs is the judge), and loses nothing to them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mcp_http_peers.h"
#include "test_support.h"

namespace drov::testing {
namespace {

const std::string kServer = std::string(DROV_PEERS) + "/bad_bytes_server.mjs";

nlohmann::json Judge(std::vector<std::string> target) {
  RunSpec spec;
  spec.argv = {"node", std::string(DROV_PEERS) + "/sdk_upstream.mjs"};
  spec.argv.insert(spec.argv.end(), target.begin(), target.end());
  const ProcessRun run = RunProcess(spec);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return nlohmann::json::parse(run.out);
}

TEST(McpBadBytesTest, EveryTransportReplacesThemAsTheSdkClientDoes) {
  TempDir temp;
  const NodePeer http({kServer, "http"}, "listening", FreeLoopbackPort(),
                      temp.path() / "server.log");
  const struct {
    const char* name;
    nlohmann::json server;
    std::vector<std::string> judge;
  } cases[] = {
      {"stdio",
       {{"transport", "stdio"}, {"endpoint", "node " + kServer + " stdio"}},
       {"stdio", "node", kServer, "stdio"}},
      {"json",
       {{"transport", "streamableHttp"}, {"endpoint", http.Url("/json")}},
       {"streamable", http.Url("/json")}},
      {"events",
       {{"transport", "streamableHttp"}, {"endpoint", http.Url("/events")}},
       {"streamable", http.Url("/events")}},
      {"sse", {{"transport", "sse"}, {"endpoint", http.Url("/sse")}}, {"sse", http.Url("/sse")}},
  };
  nlohmann::json servers = nlohmann::json::array();
  for (const auto& c : cases) {
    nlohmann::json server = c.server;
    server["name"] = c.name;
    servers.push_back(server);
  }
  temp.Write("store/mcp-servers.json", nlohmann::json{{"servers", servers}}.dump());
  RunSpec spec;
  spec.env["DROV_STORAGE_PATH"] = (temp.path() / "store").string();

  // One listing of all four: none is lost to a Latin-1 byte.
  const ProcessRun schema = RunDrov({"mcp", "schema", "--json", "--timeout-ms", "20000"}, spec);
  ASSERT_EQ(schema.exit_code, 0) << schema.err;
  const nlohmann::json listed = nlohmann::json::parse(schema.out);
  ASSERT_EQ(listed["servers"].size(), 4u) << schema.out;
  EXPECT_TRUE(listed["errors"].is_null()) << schema.out;

  for (const auto& c : cases) {
    const nlohmann::json judged = Judge(c.judge);
    EXPECT_EQ(judged["text"], "a\uFFFDb\uFFFD z\U0001F600\uFFFD\uFFFD\uFFFD!") << c.name;
    for (const auto& server : listed["servers"]) {
      if (server["serverName"] != c.name) continue;
      EXPECT_EQ(server["tools"][0]["description"], judged["descriptions"]["raw"]) << c.name;
      EXPECT_EQ(server["tools"][1]["description"], judged["descriptions"]["plain"]) << c.name;
    }
    const ProcessRun invoked = RunDrov(
        {"mcp", "invoke", "--server", c.name, "--tool", "raw", "--json", "--timeout-ms", "20000"},
        spec);
    ASSERT_EQ(invoked.exit_code, 0) << c.name << ": " << invoked.err;
    EXPECT_EQ(nlohmann::json::parse(invoked.out)["compressedResponse"], judged["text"]) << c.name;
  }
}

}  // namespace
}  // namespace drov::testing

// `drov mcp tools|schema|invoke|batch|search` against real stdio servers:
// the reference server-everything, a misbehaving test server, a program
// that never answers the handshake and one that does not exist.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/commands/mcp_command.h"
#include "test_support.h"

namespace drov::testing {
namespace {

const std::filesystem::path kPeers = DROV_PEERS;

class McpProxyCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kPeers / "node_modules/@modelcontextprotocol/server-everything"))
        << "test peers missing (run scripts/setup.sh --tests)";
    const std::string every =
        "node " + (kPeers / "node_modules/@modelcontextprotocol/server-everything/dist/index.js").string() + " stdio";
    const std::string test = "node '" + (kPeers / "test_server.mjs").string() + "'";
    // Answers tools/call with a result nested 200,000 levels deep.
    const std::string deep =
        "python3 '" + (std::filesystem::path(DROV_TEST_TOOLS) / "hostile_json_fuzz.py").string() + "' --upstream deep";
    nlohmann::json servers = {
        {"servers",
         {{{"name", "every"}, {"transport", "stdio"}, {"endpoint", every}},
          {{"name", "test"}, {"transport", "stdio"}, {"endpoint", test}, {"requestTimeoutSeconds", 2}},
          {{"name", "sleeper"}, {"transport", "stdio"}, {"endpoint", "sleep 300"}, {"connectTimeoutSeconds", 2}},
          {{"name", "missing"}, {"transport", "stdio"}, {"endpoint", "drov-no-such-program"}},
          {{"name", "deep"}, {"transport", "stdio"}, {"endpoint", deep}},
          {{"name", "envy"},
           {"transport", "stdio"},
           {"endpoint", every},
           {"env", {{"GREETING", "env:DROV_TEST_GREETING"}, {"PLAIN", "as written"}}}}}}};
    dir_.Write("mcp-servers.json", servers.dump());
  }
  ProcessRun Drov(std::vector<std::string> args) {
    RunSpec spec;
    spec.cwd = dir_.path();
    spec.env["DROV_STORAGE_PATH"] = dir_.path().string();
    spec.env["DROV_TEST_GREETING"] = "hello";
    args.insert(args.begin(), "mcp");
    return RunDrov(args, spec);
  }
  TempDir dir_;
};

TEST_F(McpProxyCommandsTest, ToolsAndSchemaListEveryReachableServerAndWarnAboutTheRest) {
  ProcessRun tools = Drov({"tools"});
  EXPECT_EQ(tools.exit_code, 0) << tools.err;
  EXPECT_NE(tools.out.find("  every/echo \u2014 "), std::string::npos) << tools.out;
  EXPECT_NE(tools.out.find("  test/hang \u2014 Never answers.\n"), std::string::npos) << tools.out;
  EXPECT_NE(tools.err.find("warning (Timeout): sleeper: Connection to 'sleeper' timed out.\n"), std::string::npos);
  EXPECT_NE(tools.err.find("warning (ConnectionFailed): missing: Failed to connect to server 'missing': Cannot start "
                           "'drov-no-such-program': "),
            std::string::npos)
      << tools.err;

  // A command about one server asks that server alone: the others neither
  // start nor fail, so nothing failed.
  ProcessRun schema = Drov({"schema", "--server", "TEST", "--json"});
  EXPECT_EQ(schema.exit_code, 0) << schema.err;
  nlohmann::json manifest = nlohmann::json::parse(schema.out);
  EXPECT_EQ(manifest["servers"][0]["serverName"], "test");
  EXPECT_EQ(manifest["servers"][0]["tools"].size(), 8u);
  EXPECT_EQ(manifest["errors"], nullptr);
  EXPECT_EQ(schema.err, "");
}

// `tools` and `schema` about one server start that server alone (another,
// whose start leaves a mark, stays unstarted), and a name not configured
// starts none and fails like `invoke` does.
TEST(McpOneServerCommandsTest, StartOnlyTheServerNamed) {
  TempDir dir;
  const std::filesystem::path mark = dir.path() / "started";
  dir.Write("mcp-servers.json",
            nlohmann::json{{"servers",
                            {{{"name", "test"},
                              {"transport", "stdio"},
                              {"endpoint", "node '" + (kPeers / "test_server.mjs").string() + "'"}},
                             {{"name", "marker"}, {"transport", "stdio"}, {"endpoint", "touch '" + mark.string() + "'"}}}}}
                .dump());
  RunSpec spec;
  spec.cwd = dir.path();
  spec.env["DROV_STORAGE_PATH"] = dir.path().string();
  for (const char* command : {"tools", "schema"}) {
    SCOPED_TRACE(command);
    ProcessRun named = RunDrov({"mcp", command, "--server", "TEST"}, spec);
    EXPECT_EQ(named.exit_code, 0) << named.err;
    EXPECT_NE(named.out.find("hang"), std::string::npos) << named.out;
    ProcessRun missing = RunDrov({"mcp", command, "--server", "nosuch"}, spec);
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "error (UnknownServer): No server named 'nosuch' is configured.\n");
    EXPECT_FALSE(std::filesystem::exists(mark)) << "a server not named was started";
  }
  RunDrov({"mcp", "tools"}, spec);
  EXPECT_TRUE(std::filesystem::exists(mark)) << "the mark shows no start";
}

// Hostile input [label: hostile]
TEST_F(McpProxyCommandsTest, InvokeReportsEachOutcome) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err;  // start of standard error's last line
  };
  const Case cases[] = {
      {{"--server", "every", "--tool", "echo", "--arguments", R"({"message":"h\u00e9llo"})"}, 0,
       "Echo: h\u00e9llo\n", "duration: "},
      {{"--server", "test", "--tool", "fail"}, 1, "", "error (RemoteToolError): denied"},
      {{"--server", "test", "--tool", "hang"}, 1, "", "error (Timeout): Request to 'test' timed out."},
      {{"--server", "test", "--tool", "crash"}, 1, "", "  test server starting"},
      {{"--server", "Every", "--tool", "echo"}, 1, "", "error (UnknownServer): No server named 'Every' is configured."},
      {{"--server", "every", "--tool", "echo", "--arguments", "{oops"}, 1, "", "error (InvalidRequest): Invalid arguments: "},
      {{"--server", "deep", "--tool", "x"}, 1, "",
       "error (ToolInvocationFailed): Tool invocation failed for 'deep/x': The server answered tools/call with error "
       "-32600: The answer nests deeper than 512 levels."},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"invoke"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(::testing::PrintToString(args));
    ProcessRun run = Drov(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_EQ(run.out, c.out);
    const auto last = run.err.rfind('\n', run.err.size() - 2);
    EXPECT_EQ(run.err.substr(last == std::string::npos ? 0 : last + 1).rfind(c.err, 0), 0u) << run.err;
  }
  ProcessRun structured = Drov({"invoke", "--server", "every", "--tool", "get-tiny-image", "--hint", "STRUCTURED"});
  nlohmann::json blocks = nlohmann::json::parse(structured.out);
  EXPECT_EQ(blocks[1]["type"], "image");
  EXPECT_EQ(blocks[1]["mimeType"], "image/png");
}

TEST_F(McpProxyCommandsTest, ResourceBlocksReachTheCallerUnderEveryHint) {
  // The tool's only block is an embedded resource holding a blob.
  const std::string gzip = R"({"name":"r.txt","data":"data:text/plain;base64,aGk=","outputType":"resource"})";
  for (const char* hint : {"raw", "summary", "structured"}) {
    SCOPED_TRACE(hint);
    ProcessRun run =
        Drov({"invoke", "--server", "every", "--tool", "gzip-file-as-resource", "--arguments", gzip, "--hint", hint});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find(R"("type":"resource","resource":{"uri":")"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(R"("mimeType":"application/gzip","blob":"H4sI)"), std::string::npos) << run.out;
    ProcessRun links = Drov({"invoke", "--server", "every", "--tool", "get-resource-links", "--arguments",
                             R"({"count":1})", "--hint", hint});
    // The link's members come in the server's order.
    EXPECT_NE(links.out.find(R"(,"uri":"demo://resource/dynamic/blob/1",)"), std::string::npos) << links.out;
    EXPECT_NE(links.out.find(R"("type":"resource_link")"), std::string::npos) << links.out;
  }
  ProcessRun run = Drov({"invoke", "--server", "every", "--tool", "get-resource-reference", "--json"});
  const nlohmann::json raw =
      nlohmann::json::parse(nlohmann::json::parse(run.out)["rawResponse"]["rawJson"].get<std::string>());
  ASSERT_EQ(raw.size(), 3u) << run.out;
  EXPECT_EQ(raw[1]["resource"]["uri"], "demo://resource/dynamic/text/1") << run.out;
  EXPECT_EQ(raw[1]["resource"]["mimeType"], "text/plain");
  EXPECT_FALSE(raw[1]["resource"]["text"].get<std::string>().empty());
}

TEST_F(McpProxyCommandsTest, EveryCallIsBoundedAndWhatTheClientDoesNotOfferIsRefusedAtOnce) {
  const std::string marker = (dir_.path() / "cancelled").string();
  auto started = std::chrono::steady_clock::now();
  ProcessRun run = Drov({"invoke", "--server", "every", "--tool", "trigger-long-running-operation", "--arguments",
                         R"({"duration":60,"steps":3})", "--timeout-ms", "2000"});
  // Starting the server takes seconds of its own on a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("error (Timeout): Request to 'every' timed out."), std::string::npos) << run.err;

  run = Drov({"invoke", "--server", "test", "--tool", "wait", "--arguments", nlohmann::json{{"marker", marker}}.dump(),
              "--timeout-ms", "1000"});
  EXPECT_NE(run.err.find("error (Timeout): "), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::exists(marker)) << "the server never saw the cancellation";
  EXPECT_NE(Drov({"invoke", "--server", "test", "--tool", "echo", "--timeout-ms", "0"})
                .err.find("--timeout-ms must be greater than 0."),
            std::string::npos);

  started = std::chrono::steady_clock::now();
  run = Drov({"invoke", "--server", "test", "--tool", "ask"});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(run.out.rfind("refused: MCP error -32601: ", 0), 0u) << run.out << run.err;
}

TEST_F(McpProxyCommandsTest, StdioServersGetAFewOfDrovsVariablesAndTheirOwn) {
  ProcessRun run = Drov({"invoke", "--server", "envy", "--tool", "get-env"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const nlohmann::json env = nlohmann::json::parse(run.out);
  // A resolved value is treated as a secret: set, and never shown.
  EXPECT_EQ(env["GREETING"], "[REDACTED]");
  EXPECT_EQ(env["PLAIN"], "as written");
  EXPECT_EQ(env["PATH"], std::getenv("PATH"));
  // Drov's other variables, secrets of other servers among them, stay home.
  EXPECT_FALSE(env.contains("DROV_TEST_GREETING")) << run.out;
  EXPECT_FALSE(env.contains("DROV_STORAGE_PATH")) << run.out;
}

TEST_F(McpProxyCommandsTest, BatchRunsAllCallsAtOnceAndSearchRanksByName) {
  nlohmann::json batch = nlohmann::json::array();
  for (int i = 0; i < 10; ++i) batch.push_back({{"tool", "slow"}, {"arguments", {{"ms", 1000}}}});
  batch.push_back({{"server", "test"}, {"tool", "fail"}});
  // A refused call and a timed-out one end only themselves, not the calls
  // sharing their connection.
  batch.push_back({{"server", "test"}, {"tool", "no-such-tool"}});
  batch.push_back({{"server", "test"}, {"tool", "hang"}});
  dir_.Write("b.json", batch.dump());
  const auto started = std::chrono::steady_clock::now();
  ProcessRun run = Drov({"batch", "--server", "test", "--file", (dir_.path() / "b.json").string()});
  // Ten one-second calls one after the other would take ten seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out.rfind("batch: 13 request(s) \u2014 10 succeeded, 3 failed.\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("  test/fail ERROR ("), std::string::npos);
  EXPECT_NE(run.out.find("\n    RemoteToolError: denied\n"), std::string::npos);

  dir_.Write("bad.json", R"({"tool":"x"})");
  ProcessRun bad = Drov({"batch", "--file", (dir_.path() / "bad.json").string()});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("error (InvalidRequest): failed to parse batch file.\n"), std::string::npos);
  dir_.Write("empty.json", "[]");
  EXPECT_EQ(Drov({"batch", "--file", (dir_.path() / "empty.json").string()}).err,
            "error: batch file contains no requests.\n");

  ProcessRun search = Drov({"search", "--query", "echo"});
  EXPECT_EQ(search.exit_code, 0);
  EXPECT_EQ(search.out.rfind("Found ", 0), 0u) << search.out;
  EXPECT_NE(search.out.find(":\n  every/echo (score="), std::string::npos) << search.out;
}

TEST(McpBatchFileTest, ReadsRequestsAndRefusesMalformedFiles) {
  auto requests = cli::commands::ParseBatchFile(
      R"([{"tool":"a"},{"server":"s","tool":null,"arguments":"{\"x\":1}","hint":"RAW"},{"server":null,"tool":"b","arguments":[1]}])",
      std::string("default"));
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].server_name, "default");
  EXPECT_EQ(requests[0].arguments.raw_json, "{}");
  EXPECT_EQ(requests[1].server_name, "s");
  EXPECT_EQ(requests[1].tool_name, "");
  EXPECT_EQ(requests[1].arguments.raw_json, R"("{\"x\":1}")");
  EXPECT_EQ(requests[1].compression_hint, domain::mcp::CompressionHint::kRaw);
  EXPECT_EQ(requests[2].server_name, "default");
  EXPECT_EQ(requests[2].arguments.raw_json, "[1]");
  for (const char* bad : {"{", R"({"tool":"a"})", R"([1])", R"([{"server":"s"}])", R"([{"tool":5}])",
                          R"([{"tool":"a","hint":1}])"}) {
    EXPECT_ANY_THROW(cli::commands::ParseBatchFile(bad, std::nullopt)) << bad;
  }
}

}  // namespace
}  // namespace drov::testing

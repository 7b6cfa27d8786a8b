// A stdio server that, once connected, floods requests of its own (ping,
// sampling, elicitation, roots) and never reads its input again, nor ends on
// SIGTERM or at the end of its input: Drov's answers fill the pipe, and every
// caller must still get its answer within its time-out, and Drov must still
// end on SIGTERM and when serve's client goes away.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "background_process.h"
#include "cli/serve_session.h"
#include "test_support.h"

namespace drov::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

const std::filesystem::path kPeers = DROV_PEERS;

class McpFloodingServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string endpoint = "node '" + (kPeers / "flooding_server.mjs").string() + "' --pid-file '" +
                                 (dir_.path() / "flood.pid").string() + "'";
    const std::string servers =
        json{{"servers",
              {{{"name", "flood"},
                {"transport", "stdio"},
                {"endpoint", endpoint},
                {"requestTimeoutSeconds", 2}}}}}
            .dump();
    dir_.Write("mcp-servers.json", servers);
    dir_.Write(".drov/mcp-servers.json", servers);  // where ServeSession keeps its data
  }

  // Whatever happened, the server does not outlive the test; it ignores
  // SIGTERM, so a Drov that lost track of it would leave it running.
  void TearDown() override {
    std::ifstream in(dir_.path() / "flood.pid");
    pid_t pid = 0;
    if (in >> pid && pid > 0 && ::kill(pid, 0) == 0) {
      ADD_FAILURE() << "the flooding server outlived Drov";
      ::kill(pid, SIGKILL);
    }
  }

  std::unique_ptr<BackgroundProcess> StartDrov(std::vector<std::string> args) {
    args.insert(args.begin(), DROV_BINARY);
    return std::make_unique<BackgroundProcess>(
        args, dir_.path() / "drov.log",
        std::map<std::string, std::optional<std::string>>{{"DROV_STORAGE_PATH", dir_.path().string()},
                                                          {"HOME", dir_.path().string()}});
  }

  /// Waits for the end of `drov`, killing it when it does not end in time
  /// (so a wedged run fails the test instead of hanging it).
  static std::optional<int> Ended(BackgroundProcess& drov, std::chrono::seconds limit) {
    std::optional<int> code = drov.WaitForExit(limit);
    if (!code) {
      drov.Signal(SIGKILL);
      drov.WaitForExit(5s);
    }
    return code;
  }

  TempDir dir_;
};

TEST_F(McpFloodingServerTest, ACallEndsWithinItsTimeOut) {
  const auto started = Clock::now();
  auto drov = StartDrov({"mcp", "invoke", "--server", "flood", "--tool", "anything", "--timeout-ms", "3000"});
  const std::optional<int> code = Ended(*drov, 30s);
  ASSERT_TRUE(code.has_value()) << "still running after 30 s";
  EXPECT_EQ(*code, 1);
  EXPECT_NE(drov->Log().find("error (Timeout): Request to 'flood' timed out."), std::string::npos) << drov->Log();
  // Starting the server, the call's 3 s, and the server's stop (it ignores
  // SIGTERM: 2 s to SIGKILL).
  EXPECT_LT(Clock::now() - started, 15s);
}

TEST_F(McpFloodingServerTest, SigtermEndsACommandWaitingOnTheServer) {
  auto drov = StartDrov({"mcp", "tools", "--server", "flood"});
  std::this_thread::sleep_for(1500ms);
  ASSERT_FALSE(drov->WaitForExit(0ms).has_value()) << drov->Log();
  const auto signalled = Clock::now();
  drov->Signal(SIGTERM);
  ASSERT_TRUE(Ended(*drov, 20s).has_value()) << "SIGTERM did not end it";
  EXPECT_LT(Clock::now() - signalled, 10s);
}

TEST_F(McpFloodingServerTest, ServeAnswersTheCallAndEndsWithItsInputOrOnSigterm) {
  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGTERM" : "end of input");
    ServeSession serve(dir_.path(), dir_.path());
    serve.Call(1, "drov_mcp", {{"action", "invoke"}, {"server", "flood"}, {"tool", "anything"}});
    if (by_signal) {
      std::this_thread::sleep_for(500ms);
      ::kill(serve.pid(), SIGTERM);
    } else {
      const std::string text = serve.TextOf(1, 20s);
      EXPECT_NE(text.find("Error (Timeout): Request to 'flood' timed out."), std::string::npos) << text;
      serve.CloseInput();
    }
    const auto ending = Clock::now();
    const bool ended = serve.WaitForExit(20s);
    if (!ended) ::kill(serve.pid(), SIGKILL);
    ASSERT_TRUE(ended) << "serve outlived " << (by_signal ? "SIGTERM" : "its input");
    EXPECT_LT(Clock::now() - ending, 10s);
    TearDown();
  }
}

// Its listing never comes: drov_mcp's schema of that server says so, as
// `mcp tools --server` does, rather than that no such server exists.
TEST_F(McpFloodingServerTest, TheSchemaOfAServerWhoseListingFailedNamesTheFailure) {
  ServeSession serve(dir_.path(), dir_.path());
  serve.Call(1, "drov_mcp", {{"action", "schema"}, {"server", "FLOOD"}});
  const std::string text = serve.TextOf(1, 30s);
  EXPECT_EQ(
      text.rfind(
          "SUMMARY\nError (SchemaUnavailable): Failed to retrieve tools from server 'flood': ", 0),
      0u)
      << text;
  EXPECT_EQ(text.find("not found"), std::string::npos) << text;
  serve.CloseInput();
  const bool ended = serve.WaitForExit(20s);
  if (!ended) ::kill(serve.pid(), SIGKILL);
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace drov::testing

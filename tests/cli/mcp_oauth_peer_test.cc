// MCP OAuth end to end against a real authorization server: oidc-provider
// from the pinned test peers, in front of MCP servers made with the SDK's
// bearer-auth helpers (tests/peers/oauth_mcp_server.mjs). The person at the
// browser is tests/peers/oauth_browser.mjs, which signs in and consents on
// the server's own pages. Everything listens on 127.0.0.1.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "background_process.h"
#include "common/sha256.h"
#include "mcp_http_peers.h"
#include "test_support.h"

namespace drov::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class McpOAuthPeerTest : public ::testing::Test {
 protected:
  /// The authorization server and two MCP servers; `strict`: redirect URIs
  /// must match the registered ones exactly, port included.
  void StartPeers(bool strict = false) {
    auth_port_ = FreeLoopbackPort();
    mcp_ports_ = {FreeLoopbackPort(), FreeLoopbackPort()};
    peer_ = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"node", "--require",
                                 std::string(DROV_TEST_TOOLS) + "/loopback_listen.cjs",
                                 std::string(DROV_PEERS) + "/oauth_mcp_server.mjs"},
        temp_.path() / "peer.log",
        std::map<std::string, std::optional<std::string>>{
            {"PORT", std::to_string(auth_port_)},
            {"MCP_PORTS", std::to_string(mcp_ports_[0]) + "," + std::to_string(mcp_ports_[1])},
            {"STRICT_REDIRECTS", strict ? "1" : "0"}});
    ASSERT_TRUE(peer_->WaitForLine("ready", std::chrono::seconds(30))) << peer_->Log();
    browser_ = temp_.Write("browser.sh", "#!/bin/sh\nexec node " + std::string(DROV_PEERS) +
                                             "/oauth_browser.mjs \"$1\" >> \"$0.log\" 2>&1\n");
    fs::permissions(browser_, fs::perms::owner_all);
  }

  std::string Endpoint(int which) const {
    return "http://127.0.0.1:" + std::to_string(mcp_ports_[which]) + "/mcp";
  }

  ProcessRun Drov(std::vector<std::string> args) const {
    RunSpec spec;
    spec.env["HOME"] = (temp_.path() / "home").string();
    spec.env["DROV_STORAGE_PATH"] = Store().string();
    spec.env["BROWSER"] = browser_.string();
    spec.cwd = temp_.path();
    return RunDrov(std::move(args), spec);
  }

  ProcessRun Add(const std::string& name, int which, std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {
        "mcp",        "add",           name,     "--transport", "streamableHttp",
        "--endpoint", Endpoint(which), "--auth", "mcpOAuth"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Drov(args);
  }

  fs::path Store() const { return temp_.path() / "store"; }

  nlohmann::json Entries() const {
    const fs::path file = Store() / "mcp-oauth-tokens.json";
    if (!fs::exists(file)) return nlohmann::json::object();
    return nlohmann::json::parse(ReadFile(file))["tokens"];
  }

  std::string Entry(const std::string& server, const std::string& member) const {
    return Entries()[server][member].get<std::string>();
  }

  /// The authorization server forgets a token, as after a revocation.
  void Revoke(const std::string& token) const {
    RunSpec spec;
    spec.argv = {"curl", "-s",
                 "-f",   "-X",
                 "POST", "--data-binary",
                 token,  "http://127.0.0.1:" + std::to_string(auth_port_) + "/test/revoke"};
    ASSERT_EQ(RunProcess(spec).exit_code, 0);
  }

  /// How the MCP server on `port` logged a token it received.
  static std::string Seen(int port, const std::string& token) {
    return "seen " + std::to_string(port) + " " + common::Sha256Hex(token).substr(0, 16);
  }

  int RegisteredPort(const std::string& server) const {
    const std::string redirect = Entry(server, "dcrRedirectUri");
    return std::stoi(redirect.substr(redirect.rfind(':') + 1));
  }

  TempDir temp_;
  int auth_port_ = 0;
  std::vector<int> mcp_ports_;
  std::unique_ptr<BackgroundProcess> peer_;
  fs::path browser_;
};

TEST_F(McpOAuthPeerTest, ATokenOnlyEverReachesTheEndpointItWasIssuedFor) {
  StartPeers();
  const ProcessRun added = Add("o2", 0);
  ASSERT_EQ(added.exit_code, 0) << added.out << added.err << peer_->Log();
  const std::string token = Entry("o2", "accessToken");
  EXPECT_EQ(Entry("o2", "resource"), Endpoint(0));
  EXPECT_NE(peer_->Log().find(Seen(mcp_ports_[0], token)), std::string::npos);

  // The server moves to another origin without a probe: its old token and
  // client stay behind, and nothing of them is sent to the new one.
  const ProcessRun moved = Drov({"mcp", "add", "o2", "--replace", "--transport", "streamableHttp",
                                 "--endpoint", Endpoint(1), "--auth", "mcpOAuth", "--no-probe"});
  ASSERT_EQ(moved.exit_code, 0) << moved.err;
  EXPECT_FALSE(Entries().contains("o2"));
  const ProcessRun tools = Drov({"mcp", "tools", "--server", "o2"});
  EXPECT_NE(tools.err.find("AuthRequired"), std::string::npos) << tools.err;
  EXPECT_NE(tools.err.find("Run: drov mcp auth login --server o2"), std::string::npos) << tools.err;
  EXPECT_EQ(peer_->Log().find("seen " + std::to_string(mcp_ports_[1])), std::string::npos)
      << peer_->Log();

  // Signed in there, it gets a token of its own.
  const ProcessRun login = Drov({"mcp", "auth", "login", "--server", "o2"});
  ASSERT_EQ(login.exit_code, 0) << login.out << login.err;
  EXPECT_EQ(Entry("o2", "resource"), Endpoint(1));
  const ProcessRun whoami = Drov({"mcp", "invoke", "--server", "o2", "--tool", "whoami"});
  EXPECT_EQ(whoami.exit_code, 0) << whoami.err;
  EXPECT_NE(whoami.out.find("server " + std::to_string(mcp_ports_[1])), std::string::npos)
      << whoami.out;
  EXPECT_EQ(peer_->Log().find(Seen(mcp_ports_[1], token)), std::string::npos);
}

TEST_F(McpOAuthPeerTest, AFailedAddLeavesNoCredentialBehind) {
  StartPeers();
  // The sign-in completes, then the configuration cannot be written.
  fs::create_directories(Store());
  fs::create_symlink(temp_.path() / "nowhere" / "servers.json", Store() / "mcp-servers.json");
  const ProcessRun failed = Add("o3", 0);
  EXPECT_NE(failed.out.find("Authorization complete."), std::string::npos)
      << failed.out << failed.err;
  EXPECT_NE(failed.err.find("Failed to write mcp-servers.json"), std::string::npos) << failed.err;
  EXPECT_FALSE(Entries().contains("o3")) << Entries().dump();

  // A later server of that name signs in afresh.
  fs::remove(Store() / "mcp-servers.json");
  const ProcessRun added = Add("o3", 0);
  ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
  EXPECT_NE(added.out.find("Opening browser for authorization"), std::string::npos) << added.out;
}

TEST_F(McpOAuthPeerTest, ARevokedTokenIsRefreshedOnceAndARefusedRefreshAsksForASignIn) {
  StartPeers();
  ASSERT_EQ(Add("o1", 0).exit_code, 0) << peer_->Log();

  // The access token is revoked, the refresh token still good.
  const std::string first = Entry("o1", "accessToken");
  Revoke(first);
  const ProcessRun refreshed = Drov({"mcp", "invoke", "--server", "o1", "--tool", "whoami"});
  EXPECT_EQ(refreshed.exit_code, 0) << refreshed.err << peer_->Log();
  EXPECT_NE(refreshed.out.find("server " + std::to_string(mcp_ports_[0])), std::string::npos)
      << refreshed.out;
  EXPECT_NE(Entry("o1", "accessToken"), first);
  EXPECT_EQ(Drov({"mcp", "auth", "check", "--server", "o1"}).exit_code, 0);

  // Both revoked: one refresh is tried, refused, and the sign-in is named.
  Revoke(Entry("o1", "accessToken"));
  Revoke(Entry("o1", "refreshToken"));
  const ProcessRun refused = Drov({"mcp", "invoke", "--server", "o1", "--tool", "whoami"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("AuthRequired"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("refused the stored OAuth token and it could not be refreshed. "
                             "Run: drov mcp auth login --server o1"),
            std::string::npos)
      << refused.err;
  const ProcessRun check = Drov({"mcp", "auth", "check", "--server", "o1"});
  EXPECT_EQ(check.exit_code, 1);
  EXPECT_NE(check.err.find("error (AuthRequired): auth check failed for 'o1'."), std::string::npos)
      << check.err;
  EXPECT_NE(check.err.find("Run: drov mcp auth login --server o1"), std::string::npos) << check.err;

  // Expired as well: the refresh before the request is refused the same way.
  nlohmann::json file = nlohmann::json::parse(ReadFile(Store() / "mcp-oauth-tokens.json"));
  file["tokens"]["o1"]["obtainedAt"] = "2000-01-01T00:00:00.0000000+00:00";
  temp_.Write("store/mcp-oauth-tokens.json", file.dump());
  const ProcessRun expired = Drov({"mcp", "tools", "--server", "o1"});
  EXPECT_NE(expired.err.find("The OAuth token for 'o1' has expired and could not be refreshed. "
                             "Run: drov mcp auth login --server o1"),
            std::string::npos)
      << expired.err;

  // The secrets themselves are never shown.
  for (const ProcessRun* run : {&refreshed, &refused, &check, &expired}) {
    EXPECT_EQ(run->out.find(first), std::string::npos);
    EXPECT_EQ(run->err.find(first), std::string::npos);
  }
}

// Signing in again: the authorization server of oidc-provider accepts a
// native client's loopback redirect on any port (RFC 8252 section 7.3);
// a strict one only the registered port, which Drov listens on again, or,
// when another program holds it, it registers a new client. Never a wait
// for a redirect the server refused.
TEST_F(McpOAuthPeerTest, SigningInAgainWorksOnAnyPortAndNeverWaitsOutTheLimit) {
  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "exact redirects" : "any loopback port");
    StartPeers(strict);
    const std::string name = strict ? "strict" : "native";
    ASSERT_EQ(Add(name, 0).exit_code, 0) << peer_->Log();
    const std::string client = Entry(name, "dcrClientId");
    const int port = RegisteredPort(name);

    for (const bool port_taken : {false, true}) {
      Revoke(Entry(name, "accessToken"));
      Revoke(Entry(name, "refreshToken"));
      // Another program holds the registered port.
      std::unique_ptr<SilentLoopbackServer> held;
      if (port_taken) held = std::make_unique<SilentLoopbackServer>(RegisteredPort(name));
      const auto start = Clock::now();
      const ProcessRun login = Drov({"mcp", "auth", "login", "--server", name});
      EXPECT_LT(Clock::now() - start, std::chrono::seconds(60));
      ASSERT_EQ(login.exit_code, 0)
          << login.out << login.err << ReadFile(browser_.string() + ".log");
      const ProcessRun whoami = Drov({"mcp", "invoke", "--server", name, "--tool", "whoami"});
      EXPECT_EQ(whoami.exit_code, 0) << whoami.err;
      if (!port_taken) {
        EXPECT_EQ(RegisteredPort(name), port);
        EXPECT_EQ(Entry(name, "dcrClientId"), client);
      } else {
        // Only the strict server needs a client registered for the new port.
        EXPECT_EQ(RegisteredPort(name) != port, strict);
        EXPECT_EQ(Entry(name, "dcrClientId") != client, strict);
      }
    }
    peer_.reset();
  }
}

}  // namespace
}  // namespace drov::testing

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "background_process.h"
#include "test_support.h"

namespace drov::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSecret = "hunter2-secret-value";

/// A storage path holding mcp-servers.json (and the token files), and the
/// python token endpoint for client-credentials servers.
class McpAuthCheckTest : public ::testing::Test {
 protected:
  fs::path Storage() const { return temp_.path() / "store"; }

  void Servers(const std::vector<nlohmann::json>& servers) const {
    nlohmann::json document = nlohmann::json::object();
    document["servers"] = servers;
    temp_.Write("store/mcp-servers.json", document.dump());
  }

  ProcessRun Check(const std::string& server, bool json = false,
                   std::map<std::string, std::optional<std::string>> env = {}) const {
    RunSpec spec;
    spec.env = std::move(env);
    spec.env["HOME"] = (temp_.path() / "home").string();
    spec.env["DROV_STORAGE_PATH"] = Storage().string();
    spec.env["DROV_LOG_LEVEL"] = "trace";
    spec.env["DROV_SECRET"] = kSecret;
    spec.cwd = temp_.path();
    std::vector<std::string> args = {"mcp", "auth", "check", "--server", server};
    if (json) args.push_back("--json");
    ProcessRun run = RunDrov(args, spec);
    EXPECT_EQ(run.out.find(kSecret), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find(kSecret), std::string::npos) << run.err;
    return run;
  }

  std::string StartTokenEndpoint() {
    endpoint_ = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"python3", std::string(DROV_TEST_TOOLS) + "/token_endpoint.py",
                                 (temp_.path() / "requests.jsonl").string()},
        temp_.path() / "endpoint.log");
    auto line = endpoint_->WaitForLine("PORT ", std::chrono::seconds(30));
    EXPECT_TRUE(line.has_value()) << endpoint_->Log();
    return line ? "http://127.0.0.1:" + line->substr(5) : "";
  }
  std::vector<std::string> RequestBodies() const {
    std::vector<std::string> bodies;
    std::ifstream in(temp_.path() / "requests.jsonl");
    for (std::string line; std::getline(in, line);) bodies.push_back(nlohmann::json::parse(line)["body"]);
    return bodies;
  }

  TempDir temp_;
  std::unique_ptr<BackgroundProcess> endpoint_;
};

nlohmann::json Server(const std::string& name, const std::string& endpoint, nlohmann::json auth) {
  return {{"name", name}, {"transport", "http"}, {"endpoint", endpoint}, {"auth", std::move(auth)}};
}

void ExpectPythonParses(const std::string& document) {
  RunSpec spec;
  spec.argv = {"python3", "-c", "import json,sys; json.loads(sys.stdin.buffer.read().decode('ascii'))"};
  spec.stdin_text = document;
  EXPECT_EQ(RunProcess(spec).exit_code, 0) << document;
}

TEST_F(McpAuthCheckTest, BearerFromTheEnvironment) {
  Servers({Server("api", "https://api.example.com/mcp", {{"type", "bearer"}, {"tokenRef", "env:API_TOKEN"}})});
  ProcessRun passed = Check("api", false, {{"API_TOKEN", "x"}});
  EXPECT_EQ(passed.exit_code, 0) << passed.err;
  EXPECT_EQ(passed.out,
            "Auth check passed for 'api'.\n  mode:        BearerAuth\n  headers:     1\n  bearer:      absent\n"
            "  certificate: none\n");

  ProcessRun failed = Check("API", false, {{"API_TOKEN", std::nullopt}});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err,
            "error (AuthRequired): auth check failed for 'API'.\n"
            "reason: Secret reference 'env:API_TOKEN' resolved to null. Verify the secret is set.\n");

  ProcessRun json_passed = Check("API", true, {{"API_TOKEN", "x"}});
  EXPECT_EQ(json_passed.exit_code, 0);
  EXPECT_EQ(json_passed.out,
            "{\n  \"server\": \"API\",\n  \"authMode\": \"BearerAuth\",\n  \"passed\": true,\n  \"error\": null\n}\n");
  ExpectPythonParses(json_passed.out);
  ProcessRun json_failed = Check("api", true, {{"API_TOKEN", std::nullopt}});
  EXPECT_EQ(json_failed.exit_code, 1);
  EXPECT_EQ(json_failed.out,
            "{\n  \"server\": \"api\",\n  \"authMode\": \"unknown\",\n  \"passed\": false,\n"
            "  \"error\": \"Auth check failed for \\u0027api\\u0027.\"\n}\n");
  EXPECT_EQ(json_failed.err, "");
  ExpectPythonParses(json_failed.out);
}

TEST_F(McpAuthCheckTest, RefusalsNeverShowTheSecret) {
  Servers({Server("plain", "http://mcp.example.com/mcp", {{"type", "bearer"}, {"tokenRef", kSecret}}),
           Server("stolen", "https://a.example.com", {{"type", "bearer"}, {"tokenRef", "drov:dcr:other"}}),
           Server("oauth", "https://o.example.com", {{"type", "mcpOAuth"}}),
           Server("basic", "https://b.example.com", {{"type", "basic"}, {"usernameRef", "me"}, {"passwordRef", "env:DROV_SECRET"}}),
           {{"name", "none"}, {"endpoint", "npx srv"}}});
  ProcessRun plain = Check("plain");
  EXPECT_EQ(plain.exit_code, 1);
  EXPECT_NE(plain.err.find("reason: Refusing to send credentials for 'plain' over plain http to 'mcp.example.com'."),
            std::string::npos)
      << plain.err;
  ProcessRun stolen = Check("stolen");
  EXPECT_EQ(stolen.exit_code, 1);
  EXPECT_NE(stolen.err.find("'drov:dcr:other'"), std::string::npos) << stolen.err;

  // An MCP OAuth server passes only with a valid stored token.
  ProcessRun unsigned_in = Check("oauth");
  EXPECT_EQ(unsigned_in.exit_code, 1);
  EXPECT_NE(unsigned_in.err.find("No valid MCP OAuth token is stored for server 'oauth'"), std::string::npos);
  temp_.Write("store/mcp-oauth-tokens.json",
              nlohmann::json{{"version", 2},
                             {"tokens", {{"oauth", {{"tokenType", "Bearer"}, {"accessToken", kSecret},
                                                    {"obtainedAt", "2020-01-01T00:00:00.0000000+00:00"}}}}}}
                  .dump());
  // A token an earlier build kept without the address it was issued for is
  // never sent, so it passes no check either (one the server accepts is
  // checked against a real server in mcp_oauth_peer_test.cc).
  ProcessRun unbound = Check("oauth");
  EXPECT_EQ(unbound.exit_code, 1);
  EXPECT_NE(unbound.err.find("No valid MCP OAuth token is stored for server 'oauth'"),
            std::string::npos);
  EXPECT_EQ(unbound.err.find(kSecret), std::string::npos) << unbound.err;

  ProcessRun basic = Check("basic");
  EXPECT_EQ(basic.exit_code, 0) << basic.err;
  EXPECT_NE(basic.out.find("  headers:     1\n"), std::string::npos);
  ProcessRun none = Check("none");
  EXPECT_EQ(none.out,
            "Auth check passed for 'none'.\n  mode:        NoneAuth\n  headers:     0\n  bearer:      absent\n"
            "  certificate: none\n");
}

TEST_F(McpAuthCheckTest, OAuthTokensFromTheEndpointAndTheDeviceFile) {
  const std::string base = StartTokenEndpoint();
  ASSERT_FALSE(base.empty());
  auto cc = [&](const std::string& name, const std::string& path) {
    return Server(name, "https://api.example.com/mcp",
                  {{"type", "oauth2ClientCredentials"}, {"tokenUrl", base + path}, {"clientIdRef", "drov-client"},
                   {"clientSecretRef", "env:DROV_SECRET"}, {"scopes", {"read", "write"}}});
  };
  const int64_t in_two_minutes =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count() +
      120000;
  temp_.Write("store/mcp-tokens.json",
              nlohmann::json{{"tokens", {{"device:dev-client@https://t/token",
                                          {{"access_token", kSecret}, {"expires_at_unix_ms", in_two_minutes}}}}}}
                  .dump());
  Servers({cc("cc", "/ok"), cc("refused", "/unauthorized"), cc("empty", "/noaccess"),
           Server("device", "https://d.example.com",
                  {{"type", "oauth2DeviceCode"}, {"authUrl", "https://t/device"}, {"tokenUrl", "https://t/token"},
                   {"clientId", "dev-client"}})});

  ProcessRun passed = Check("cc");
  EXPECT_EQ(passed.exit_code, 0) << passed.err;
  EXPECT_NE(passed.out.find("  headers:     1\n  bearer:      absent\n"), std::string::npos) << passed.out;
  EXPECT_EQ(RequestBodies(), std::vector<std::string>{"grant_type=client_credentials&client_id=drov-client&"
                                                      "client_secret=hunter2-secret-value&scope=read+write"});
  EXPECT_EQ(Check("refused").exit_code, 1);
  ProcessRun empty = Check("empty");
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_NE(empty.err.find("reason: OAuth token response missing access_token"), std::string::npos) << empty.err;

  ProcessRun device = Check("device");
  EXPECT_EQ(device.exit_code, 0) << device.err;
  EXPECT_NE(device.out.find("  headers:     1\n  bearer:      present\n"), std::string::npos) << device.out;
}

TEST_F(McpAuthCheckTest, ConfigurationProblems) {
  ProcessRun unknown = Check("nope");
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.err, "error (UnknownServer): server 'nope' not found in configuration.\n");
  temp_.Write("store/mcp-servers.json", "{broken");
  for (bool json : {false, true}) {
    ProcessRun broken = Check("x", json);
    EXPECT_EQ(broken.exit_code, 1);
    EXPECT_EQ(broken.out, "");
    EXPECT_EQ(broken.err, "error (SchemaUnavailable): failed to load server configuration.\n");
  }
  ProcessRun missing_option = RunDrov({"mcp", "auth", "check"});
  EXPECT_EQ(missing_option.exit_code, 1);
}

}  // namespace
}  // namespace drov::testing

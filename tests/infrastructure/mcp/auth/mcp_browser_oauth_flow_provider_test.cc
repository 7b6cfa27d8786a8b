#include "infrastructure/mcp/auth/mcp_browser_oauth_flow_provider.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "infrastructure/http/curl_http_client.h"
#include "infrastructure/mcp/oauth/oauth_stub.h"
#include "infrastructure/mcp/secrets/environment_secret_resolver.h"
#include "test_support.h"

namespace drov::infrastructure::mcp::auth {
namespace {

namespace ports = application::ports;
using testing::OAuthStub;

// A browser that follows the authorization URL, redirects included, the way
// a user who approves at once would.
class CurlBrowser : public oauth::IBrowserLauncher {
 public:
  ~CurlBrowser() override {
    for (std::thread& t : threads_) t.join();
  }
  bool Open(const std::string& url) const override {
    opened.push_back(url);
    std::string followed = url;
    if (rewrite) followed = rewrite(url);
    threads_.emplace_back([followed] {
      drov::testing::RunSpec spec;
      spec.argv = {"curl", "-s", "-L", "-o", "/dev/null", "--max-time", "10", followed};
      drov::testing::RunProcess(spec);
    });
    return true;
  }
  std::function<std::string(const std::string&)> rewrite;
  mutable std::vector<std::string> opened;

 private:
  mutable std::vector<std::thread> threads_;
};

// Tools the fake session lists once the endpoint accepts the bearer token.
class ListedTools : public client::IMcpClient {
 public:
  std::vector<client::McpClientTool> ListTools(std::stop_token, client::Deadline) override {
    return {{"echo", std::nullopt, "{}"}, {"add", std::nullopt, "{}"}};
  }
  protocol::McpCallToolResult CallTool(const std::string&, const nlohmann::ordered_json&, std::stop_token,
                                       client::Deadline) override {
    throw std::logic_error("not used");
  }
  void Close() override {}
  bool IsOpen() const override { return true; }
};

// The transport's part of the sign-in: a request with the current token, and
// on a 401 one retry with what the OAuth client obtains.
std::unique_ptr<client::IMcpClient> Connect(const http::IHttpClient& http, const std::string& endpoint,
                                            oauth::McpOAuthClient& oauth, std::stop_token stop) {
  auto post = [&](const std::optional<std::string>& token) {
    http::HttpRequest request;
    request.method = "POST";
    request.url = endpoint;
    request.body = "{}";
    if (token) request.headers.Set("Authorization", "Bearer " + *token);
    return http::SendBuffered(http, request, 1 << 20, stop).Value();
  };
  http::HttpResponse response = post(oauth.CurrentAccessToken(stop));
  if (response.status == 401) {
    response = post(oauth.HandleUnauthorized(response.headers.FindAll("WWW-Authenticate"), stop));
  }
  if (response.status != 200) throw client::McpClientError("status " + std::to_string(response.status));
  return std::make_unique<ListedTools>();
}

class McpBrowserOAuthFlowProviderTest : public ::testing::Test {
 protected:
  McpBrowserOAuthFlowProviderTest()
      : stores_(dir_.path() / "data", redaction_),
        resolver_(stores_),
        provider_(browser_, stores_, resolver_, redaction_, http_,
                  [this](const std::string&, const std::string& endpoint, std::shared_ptr<oauth::McpOAuthClient> o,
                         std::shared_ptr<const http::TlsOptions>, std::stop_token stop) {
                    return Connect(http_, endpoint, *o, stop);
                  },
                  [] { return oauth::PasteInput{-1, false, nullptr}; }) {}

  ports::McpBrowserOAuthFlowResult SignIn(const domain::mcp::McpOAuthConfig& config,
                                          ports::McpBrowserOAuthOptions options = {false, std::chrono::seconds(20),
                                                                                   true, std::nullopt},
                                          std::stop_token stop = {}) {
    return provider_.StartFlow("demo", stub_.Url("/mcp"), config, options, stop,
                               [this](const std::string& line) { lines_.push_back(line); });
  }

  nlohmann::json TokenFile() const {
    return nlohmann::json::parse(drov::testing::ReadFile(dir_.path() / "data" / "mcp-oauth-tokens.json"));
  }

  drov::testing::TempDir dir_;
  SecretRedactionRegistry redaction_;
  McpOAuthTokenStoreFactory stores_;
  secrets::EnvironmentSecretResolver resolver_;
  http::CurlHttpClient http_;
  CurlBrowser browser_;
  OAuthStub stub_;
  McpBrowserOAuthFlowProvider provider_;
  std::vector<std::string> lines_;
};

TEST_F(McpBrowserOAuthFlowProviderTest, FirstSignInRegistersAndKeepsTheClientBesideTheTokens) {
  const domain::mcp::McpOAuthConfig config{std::nullopt, std::nullopt, std::vector<std::string>{"mcp:tools"}};
  const ports::McpBrowserOAuthFlowResult result = SignIn(config);
  ASSERT_TRUE(result.succeeded) << result.error.value_or("");
  EXPECT_EQ(result.tool_count, 2);
  EXPECT_EQ(result.completed_config,
            (domain::mcp::McpOAuthConfig{"cid-1", "drov:dcr:demo", std::vector<std::string>{"mcp:tools"}}));
  EXPECT_EQ(browser_.opened.size(), 1u);
  EXPECT_EQ(lines_.front(), "Opening browser for authorization...");

  const nlohmann::json file = TokenFile();
  EXPECT_EQ(file["version"], 2);
  const nlohmann::json& entry = file["tokens"]["demo"];
  EXPECT_EQ(entry["accessToken"], "at-1");
  EXPECT_EQ(entry["refreshToken"], "rt-1");
  EXPECT_EQ(entry["dcrClientId"], "cid-1");
  EXPECT_EQ(entry["dcrClientSecret"], "csecret-1");
  struct stat info {};
  ASSERT_EQ(::stat((dir_.path() / "data" / "mcp-oauth-tokens.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(redaction_.Redact("csecret-1"), "[REDACTED]");

  // The next sign-in reuses the stored set: no browser, no registration.
  const ports::McpBrowserOAuthFlowResult again = SignIn(*result.completed_config);
  ASSERT_TRUE(again.succeeded) << again.error.value_or("");
  EXPECT_EQ(again.completed_config, result.completed_config);
  EXPECT_EQ(browser_.opened.size(), 1u);
  EXPECT_EQ(stub_.registrations.size(), 1u);
}

TEST_F(McpBrowserOAuthFlowProviderTest, ALaterSignInUsesTheRegisteredSecretFromTheTokenFile) {
  ASSERT_TRUE(SignIn({}).succeeded);
  // The access token lapsed and the server no longer takes the refresh token.
  nlohmann::json file = TokenFile();
  file["tokens"]["demo"]["refreshToken"] = "revoked";
  file["tokens"]["demo"]["expiresIn"] = 0;
  std::ofstream(dir_.path() / "data" / "mcp-oauth-tokens.json") << file.dump();

  const ports::McpBrowserOAuthFlowResult result = SignIn({"cid-1", "drov:dcr:demo", std::nullopt});
  ASSERT_TRUE(result.succeeded) << result.error.value_or("");
  EXPECT_EQ(result.completed_config, (domain::mcp::McpOAuthConfig{"cid-1", "drov:dcr:demo", std::nullopt}));
  EXPECT_EQ(browser_.opened.size(), 2u);
  EXPECT_EQ(stub_.registrations.size(), 1u);
  ASSERT_EQ(stub_.token_requests.size(), 3u);  // code, refused refresh, code
  EXPECT_EQ(stub_.token_requests[2].at("client_secret"), "csecret-1");
  EXPECT_EQ(TokenFile()["tokens"]["demo"]["dcrClientSecret"], "csecret-1");
}

// The registration kept beside tokens for another endpoint (the server's
// address changed by hand) is not Drov's client there: a new one is
// registered, and the entry then holds what the new endpoint was given.
TEST_F(McpBrowserOAuthFlowProviderTest, ARegistrationOfAnotherEndpointIsNeverUsed) {
  const ports::McpBrowserOAuthFlowResult first = SignIn({});
  ASSERT_TRUE(first.succeeded) << first.error.value_or("");
  nlohmann::json file = TokenFile();
  const std::string endpoint = file["tokens"]["demo"]["resource"];
  file["tokens"]["demo"]["resource"] = "https://elsewhere.example/mcp";
  std::ofstream(dir_.path() / "data" / "mcp-oauth-tokens.json") << file.dump();

  const ports::McpBrowserOAuthFlowResult again = SignIn(*first.completed_config);
  ASSERT_TRUE(again.succeeded) << again.error.value_or("");
  EXPECT_EQ(stub_.registrations.size(), 2u);
  EXPECT_EQ(browser_.opened.size(), 2u);
  EXPECT_EQ(TokenFile()["tokens"]["demo"]["resource"], endpoint);
  EXPECT_EQ(TokenFile()["tokens"]["demo"]["dcrClientId"], "cid-1");
  EXPECT_TRUE(TokenFile()["tokens"]["demo"]["dcrRedirectUri"].is_string());
}

TEST_F(McpBrowserOAuthFlowProviderTest, AForgedStateFailsAndStoresNothing) {
  browser_.rewrite = [this](const std::string& url) {
    const auto query = testing::QueryOf(url);
    return query.at("redirect_uri") + "?code=the-code&state=forged";
  };
  const ports::McpBrowserOAuthFlowResult result = SignIn({});
  EXPECT_FALSE(result.succeeded);
  EXPECT_EQ(result.error, "OAuth state mismatch");
  EXPECT_FALSE(result.completed_config);
  EXPECT_TRUE(stub_.token_requests.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "data" / "mcp-oauth-tokens.json"));
}

TEST_F(McpBrowserOAuthFlowProviderTest, FailuresBecomeResults) {
  {
    const ports::McpBrowserOAuthFlowResult result = SignIn({}, {true, std::nullopt, false, std::nullopt});
    EXPECT_EQ(result.error, "Browser OAuth requires interaction. Omit --no-browser or run without --json.");
  }
  {
    browser_.rewrite = [](const std::string&) { return std::string("http://127.0.0.1:1/"); };
    std::stop_source stop;
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      stop.request_stop();
    });
    const ports::McpBrowserOAuthFlowResult result =
        SignIn({}, {false, std::chrono::seconds(30), true, std::nullopt}, stop.get_token());
    canceller.join();
    EXPECT_EQ(result, (ports::McpBrowserOAuthFlowResult{false, std::nullopt, std::nullopt, "Cancelled"}));
  }
  EXPECT_THROW(provider_.StartFlow("demo", "/mcp", {}, {}, {}, nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace drov::infrastructure::mcp::auth

#include "infrastructure/mcp/auth/oauth_token_service_impl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/ports/mcp_auth_provider.h"
#include "background_process.h"
#include "infrastructure/http/curl_http_client.h"
#include "infrastructure/mcp/secrets/environment_secret_resolver.h"
#include "test_support.h"

namespace drov::infrastructure::mcp::auth {
namespace {

namespace dm = domain::mcp;
using std::chrono::seconds;

class FakeClock : public application::ports::IClock {
 public:
  std::chrono::system_clock::time_point UtcNow() const override { return now.load(); }
  std::atomic<std::chrono::system_clock::time_point> now{std::chrono::system_clock::now()};
};

/// A token service over the real HTTP client, a fake clock and a data
/// directory of its own.
struct ServiceParts {
  explicit ServiceParts(const std::filesystem::path& data)
      : stores(data, redaction), service(http, resolver, cache, clock, redaction, data) {}
  FakeClock clock;
  SecretRedactionRegistry redaction;
  McpOAuthTokenStoreFactory stores;
  secrets::EnvironmentSecretResolver resolver{stores};
  http::CurlHttpClient http;
  OAuthTokenCache cache{clock};
  OAuthTokenService service;
};

/// The python token endpoint of tests/tools, and a service pointed at it.
class OAuthTokenServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("DROV_TEST_CLIENT_SECRET", "s3cr3t value&more", 1);
    endpoint_ = std::make_unique<testing::BackgroundProcess>(
        std::vector<std::string>{"python3", std::string(DROV_TEST_TOOLS) + "/token_endpoint.py", Record().string()},
        temp_.path() / "endpoint.log");
    const auto line = endpoint_->WaitForLine("PORT ", std::chrono::seconds(30));
    ASSERT_TRUE(line.has_value()) << "the python token endpoint did not start: " << endpoint_->Log();
    base_ = "http://127.0.0.1:" + line->substr(5);
  }
  void TearDown() override { ::unsetenv("DROV_TEST_CLIENT_SECRET"); }

  std::filesystem::path Record() const { return temp_.path() / "requests.jsonl"; }
  std::vector<nlohmann::json> Requests() const {
    std::vector<nlohmann::json> requests;
    std::ifstream in(Record());
    for (std::string line; std::getline(in, line);) requests.push_back(nlohmann::json::parse(line));
    return requests;
  }
  dm::OAuth2ClientCredentialsConfig Config(const std::string& path,
                                           std::optional<std::vector<std::string>> scopes = std::nullopt) const {
    return {base_ + path, "my client", "env:DROV_TEST_CLIENT_SECRET", std::move(scopes)};
  }

  testing::TempDir temp_;
  std::unique_ptr<testing::BackgroundProcess> endpoint_;
  std::string base_;
  ServiceParts parts_{temp_.path()};
  FakeClock& clock_ = parts_.clock;
  SecretRedactionRegistry& redaction_ = parts_.redaction;
  OAuthTokenService& service_ = parts_.service;
};

TEST_F(OAuthTokenServiceTest, PostsTheFormOnceAndCachesUntilTheMargin) {
  EXPECT_EQ(service_.GetClientCredentialsToken(Config("/ok", std::vector<std::string>{"read", "write all"}), "api", {}),
            "tok-1");
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["content_type"], "application/x-www-form-urlencoded");
  EXPECT_TRUE(requests[0]["authorization"].is_null());
  EXPECT_EQ(requests[0]["body"],
            "grant_type=client_credentials&client_id=my+client&client_secret=s3cr3t+value%26more&scope=read+write+all");
  EXPECT_EQ(redaction_.Redact("s3cr3t value&more"), "[REDACTED]");

  // Other scopes, same client and endpoint: the same cached token.
  EXPECT_EQ(service_.GetClientCredentialsToken(Config("/ok"), "other", {}), "tok-1");
  clock_.now = clock_.now.load() + std::chrono::minutes(58);
  EXPECT_EQ(service_.GetClientCredentialsToken(Config("/ok"), "api", {}), "tok-1");
  clock_.now = clock_.now.load() + std::chrono::minutes(1);
  EXPECT_EQ(service_.GetClientCredentialsToken(Config("/ok"), "api", {}), "tok-2");
  ASSERT_EQ(Requests().size(), 2u);
  EXPECT_EQ(Requests()[1]["body"], "grant_type=client_credentials&client_id=my+client&client_secret=s3cr3t+value%26more");

  // Without expires_in: one hour.
  EXPECT_EQ(service_.GetClientCredentialsToken(Config("/noexp"), "api", {}), "tok-3");
  clock_.now = clock_.now.load() + std::chrono::minutes(58) + seconds(59);
  EXPECT_EQ(service_.GetClientCredentialsToken(Config("/noexp"), "api", {}), "tok-3");
}

TEST_F(OAuthTokenServiceTest, FailuresRaiseAndCacheNothing) {
  struct Case {
    const char* path;
    const char* message_part;
  };
  const Case cases[] = {
      // The server's own reason reaches the user.
      {"/unauthorized", "401: invalid_client (Client authentication failed)."},
      {"/noaccess", "OAuth token response missing access_token"},
      {"/stringexp", "expires_in"},
  };
  for (const Case& c : cases) {
    for (int attempt = 0; attempt < 2; ++attempt) {  // each attempt sends anew
      try {
        service_.GetClientCredentialsToken(Config(c.path), "api", {});
        ADD_FAILURE() << c.path << " succeeded";
      } catch (const OAuthTokenRequestError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("s3cr3t"), std::string::npos) << e.what();
      }
    }
  }
  EXPECT_EQ(Requests().size(), 6u);

  // A secret that resolves to nothing is sent empty; the endpoint decides.
  dm::OAuth2ClientCredentialsConfig unset = Config("/ok");
  unset.client_secret_ref = "env:DROV_TEST_NOT_SET";
  service_.GetClientCredentialsToken(unset, "api", {});
  EXPECT_EQ(Requests().back()["body"], "grant_type=client_credentials&client_id=my+client&client_secret=");
}

TEST_F(OAuthTokenServiceTest, TheClientAuthenticatesAsTheEndpointsMetadataAsks) {
  // The metadata names /basic as the endpoint that takes client_secret_basic
  // only; for /ok it says nothing, which keeps the form.
  EXPECT_EQ(service_.GetClientCredentialsToken(Config("/basic", std::vector<std::string>{"read"}), "api", {}),
            "tok-1");
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Both parts form-encoded before Base64: "my+client:s3cr3t+value%26more".
  EXPECT_EQ(requests[0]["authorization"], "Basic bXkrY2xpZW50OnMzY3IzdCt2YWx1ZSUyNm1vcmU=");
  EXPECT_EQ(requests[0]["body"], "grant_type=client_credentials&scope=read");
  EXPECT_EQ(redaction_.Redact("bXkrY2xpZW50OnMzY3IzdCt2YWx1ZSUyNm1vcmU="), "[REDACTED]");
}

TEST_F(OAuthTokenServiceTest, PlainHttpTokenUrlIsRefusedBeforeSending) {
  dm::OAuth2ClientCredentialsConfig insecure = Config("/ok");
  insecure.token_url = "http://tokens.example.com/oauth/token";
  try {
    service_.GetClientCredentialsToken(insecure, "api", {});
    FAIL() << "sent a secret over plain http";
  } catch (const application::ports::McpCredentialResolutionError& e) {
    EXPECT_STREQ(e.what(),
                 "Refusing to send credentials for 'api' over plain http to 'tokens.example.com'. Use https or a "
                 "loopback address.");
  }
  EXPECT_TRUE(Requests().empty());
}

TEST_F(OAuthTokenServiceTest, TwentyConcurrentCallersShareOneRequest) {
  std::vector<std::thread> callers;
  std::vector<std::string> tokens(20);
  for (int i = 0; i < 20; ++i) {
    callers.emplace_back([&, i] { tokens[i] = service_.GetClientCredentialsToken(Config("/slow"), "api", {}); });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(Requests().size(), 1u);
  for (const std::string& token : tokens) EXPECT_EQ(token, "tok-1");
}

class DeviceCodeTokenTest : public ::testing::Test {
 protected:
  void Store(int64_t expires_at_unix_ms) {
    temp_.Write("mcp-tokens.json", nlohmann::json{{"tokens",
                                                   {{"device:cli@https://t/token",
                                                     {{"access_token", "dev-token"},
                                                      {"expires_at_unix_ms", expires_at_unix_ms}}}}}}
                                       .dump());
  }
  int64_t NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now.load().time_since_epoch()).count();
  }
  std::optional<std::string> Get() { return service_.GetDeviceCodeToken(config_, {}); }

  testing::TempDir temp_;
  ServiceParts parts_{temp_.path()};
  FakeClock& clock_ = parts_.clock;
  OAuthTokenService& service_ = parts_.service;
  dm::OAuth2DeviceCodeConfig config_{"https://t/device", "https://t/token", "cli", std::nullopt};
};

TEST_F(DeviceCodeTokenTest, ReadsTheStoredTokenAndCachesIt) {
  EXPECT_EQ(Get(), std::nullopt);
  Store(NowMs() + 120000);
  EXPECT_EQ(Get(), "dev-token");
  std::filesystem::remove(temp_.path() / "mcp-tokens.json");
  clock_.now = clock_.now.load() + seconds(30);
  EXPECT_EQ(Get(), "dev-token");  // from the cache, the file is gone
}

TEST_F(DeviceCodeTokenTest, NearOrOutOfRangeExpiries) {
  Store(NowMs() + 30000);
  EXPECT_EQ(Get(), std::nullopt);
  temp_.Write("mcp-tokens.json", "not json");
  EXPECT_EQ(Get(), std::nullopt);
  Store(253402300799999);  // the last millisecond of 9999 is still a date
  EXPECT_EQ(Get(), "dev-token");
}

TEST_F(DeviceCodeTokenTest, AnExpiryBeyondAnyDateIsAClearError) {
  Store(std::numeric_limits<int64_t>::max());
  EXPECT_THROW(Get(), std::out_of_range);
}

}  // namespace
}  // namespace drov::infrastructure::mcp::auth

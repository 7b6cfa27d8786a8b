#include "infrastructure/mcp/auth/stored_oauth_bearer_source.h"

#include <gtest/gtest.h>

#include "application/ports/mcp_auth_provider.h"
#include "infrastructure/http/curl_http_client.h"
#include "infrastructure/mcp/oauth/oauth_stub.h"
#include "infrastructure/mcp/secrets/environment_secret_resolver.h"
#include "test_support.h"

namespace drov::infrastructure::mcp::auth {
namespace {

using application::ports::McpCredentialResolutionError;

class StoredOAuthBearerSourcesTest : public ::testing::Test {
 protected:
  StoredOAuthBearerSourcesTest()
      : stores_(dir_.path(), redaction_),
        resolver_(stores_),
        sources_(http_, stores_, resolver_, redaction_) {}

  void Store(const std::string& access, std::optional<std::string> refresh, bool expired,
             const std::string& endpoint = "") {
    const auto now = common::DateTimeOffset::UtcNow();
    const auto obtained =
        expired ? common::DateTimeOffset{now.utc - std::chrono::hours(2), 0} : now;
    McpOAuthTokenStore store = stores_.Create("demo", endpoint.empty() ? Endpoint() : endpoint);
    store.StoreTokens({"Bearer", access, std::move(refresh), 3600, std::nullopt, obtained}, {});
    store.StoreDcrCredentials({"cid-1", "csecret-1", "http://127.0.0.1:4000/callback"}, {});
  }

  std::string Endpoint() const { return stub_.Url("/mcp"); }

  domain::mcp::McpServerDefinition Definition(domain::mcp::McpOAuthConfig config = {}) const {
    domain::mcp::McpServerDefinition definition;
    definition.name = "demo";
    definition.transport.endpoint = Endpoint();
    definition.auth = config;
    return definition;
  }

  std::shared_ptr<mcp::http::IBearerTokenSource> Source() {
    return sources_.Create(Definition(), Endpoint(), nullptr, {});
  }

  /// The message of the refusal `create` raises.
  template <typename Create>
  static std::string Refusal(Create&& create) {
    try {
      create();
    } catch (const McpCredentialResolutionError& error) {
      return error.what();
    }
    return "(no refusal)";
  }

  static infrastructure::http::HttpResponseHead Unauthorized() {
    infrastructure::http::HttpResponseHead head;
    head.status = 401;
    head.headers.Add("WWW-Authenticate", "Bearer error=\"invalid_token\"");
    return head;
  }

  drov::testing::TempDir dir_;
  SecretRedactionRegistry redaction_;
  McpOAuthTokenStoreFactory stores_;
  secrets::EnvironmentSecretResolver resolver_;
  infrastructure::http::CurlHttpClient http_;
  StoredOAuthBearerSources sources_;
  drov::testing::OAuthStub stub_;
};

TEST_F(StoredOAuthBearerSourcesTest, AnExpiredSetIsRefreshedWithTheRegisteredClient) {
  Store("old", "rt-1", /*expired=*/true);
  EXPECT_EQ(Source()->CurrentToken({}), "at-2");
  ASSERT_EQ(stub_.token_requests.size(), 1u);
  EXPECT_EQ(stub_.token_requests[0].at("client_id"), "cid-1");
  EXPECT_EQ(stub_.token_requests[0].at("client_secret"), "csecret-1");
  EXPECT_EQ(stub_.token_requests[0].at("resource"), Endpoint());
  const auto tokens = stores_.Create("demo", Endpoint()).GetTokens({});
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens->refresh_token, "rt-1");  // the server kept it, and so do we
  EXPECT_EQ(stores_.Create("demo", Endpoint()).GetDcrCredentials({}).client_id, "cid-1");
}

TEST_F(StoredOAuthBearerSourcesTest, WithoutAUsableTokenTheCallerIsToldHowToSignInAgain) {
  const struct {
    const char* name;
    std::optional<std::string> refresh;
    bool expired;
    const char* message;
  } cases[] = {
      {"no refresh token", std::nullopt, true,
       "The OAuth token for 'demo' has expired. Run: drov mcp auth login --server demo"},
      {"refused refresh token", "revoked", true,
       "The OAuth token for 'demo' has expired and could not be refreshed. Run: drov mcp auth "
       "login --server demo"},
  };
  for (const auto& c : cases) {
    Store("current", c.refresh, c.expired);
    EXPECT_EQ(Refusal([&] { Source(); }), c.message) << c.name;
  }
  ASSERT_EQ(stub_.token_requests.size(), 1u);  // only the refresh token reached the server
  EXPECT_EQ(stub_.token_requests[0].at("refresh_token"), "revoked");

  drov::testing::TempDir empty;
  McpOAuthTokenStoreFactory no_file(empty.path(), redaction_);
  StoredOAuthBearerSources nothing_stored(http_, no_file, resolver_, redaction_);
  EXPECT_EQ(Refusal([&] { nothing_stored.Create(Definition(), Endpoint(), nullptr, {}); }),
            "No valid OAuth token for 'demo'. Run: drov mcp auth login --server demo");
}

TEST_F(StoredOAuthBearerSourcesTest, ARefusedTokenIsRefreshedOnceThenTheSignInIsAskedFor) {
  Store("at-revoked", "rt-1", /*expired=*/false);
  auto source = Source();
  EXPECT_EQ(source->CurrentToken({}), "at-revoked");
  EXPECT_EQ(source->OnUnauthorized(Unauthorized(), {}), "at-2");
  EXPECT_EQ(source->CurrentToken({}), "at-2");
  ASSERT_EQ(stub_.token_requests.size(), 1u);
  EXPECT_EQ(stub_.token_requests[0].at("grant_type"), "refresh_token");

  // The refresh token is refused too: no browser, the sign-in line instead,
  // and the same at once for every later refusal.
  Store("at-revoked", "rt-revoked", /*expired=*/false);
  source = Source();
  const std::string refused =
      "Server 'demo' refused the stored OAuth token and it could not be refreshed. "
      "Run: drov mcp auth login --server demo";
  EXPECT_EQ(Refusal([&] { source->OnUnauthorized(Unauthorized(), {}); }), refused);
  EXPECT_EQ(Refusal([&] { source->OnUnauthorized(Unauthorized(), {}); }), refused);
  EXPECT_EQ(stub_.token_requests.size(), 2u);
  EXPECT_TRUE(stub_.registrations.empty());
}

TEST_F(StoredOAuthBearerSourcesTest, TokensOfAnotherEndpointAreNeverSentNorRefreshed) {
  Store("at-1", "rt-1", /*expired=*/true, "http://127.0.0.1:1/mcp");
  EXPECT_EQ(Refusal([&] { Source(); }),
            "The OAuth token stored for 'demo' was issued for http://127.0.0.1:1/mcp, not " +
                Endpoint() + "; it is not sent there. Run: drov mcp auth login --server demo");
  EXPECT_TRUE(stub_.token_requests.empty());

  dir_.Write("mcp-oauth-tokens.json",
             R"({"version":2,"tokens":{"demo":{"accessToken":"at-1","refreshToken":"rt-1",)"
             R"("obtainedAt":"2100-01-01T00:00:00+00:00"}}})");
  EXPECT_EQ(Refusal([&] { Source(); }),
            "The OAuth token stored for 'demo' was kept by an earlier Drov without the address it "
            "was issued for; "
            "it is not sent. Run: drov mcp auth login --server demo");
  EXPECT_TRUE(stub_.token_requests.empty());
}

}  // namespace
}  // namespace drov::infrastructure::mcp::auth

#include "infrastructure/mcp/oauth/mcp_oauth_client.h"

#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "infrastructure/http/curl_http_client.h"
#include "infrastructure/mcp/auth/mcp_oauth_token_store.h"
#include "infrastructure/mcp/oauth/oauth_stub.h"
#include "infrastructure/mcp/oauth/pkce.h"
#include "infrastructure/mcp/oauth/token_endpoint_auth.h"
#include "test_support.h"

namespace drov::infrastructure::mcp::oauth {
namespace {

using testing::OAuthStub;
using testing::QueryOf;

class McpOAuthClientTest : public ::testing::Test {
 protected:
  McpOAuthClientTest()
      : store_(std::make_shared<auth::McpOAuthTokenStore>("demo", dir_.path() / "t.json",
                                                          stub_.Url("/mcp"), redaction_)) {}

  McpOAuthClientOptions Options() {
    McpOAuthClientOptions options;
    options.redirect_uri = "http://127.0.0.1:5555/callback";
    options.token_cache = store_;
    options.on_registered = [this](const OAuthRegistration& r) { registered_.push_back(r); };
    options.register_secret = [this](std::string_view s) { redaction_.Register(s); };
    options.authorization_redirect = [this](const std::string& url, const std::string&, std::stop_token) {
      authorization_urls_.push_back(url);
      const auto query = QueryOf(url);
      std::lock_guard lock(stub_.mutex);
      stub_.last_challenge = query.count("code_challenge") ? query.at("code_challenge") : "";
      return std::optional<std::string>("the-code");
    };
    return options;
  }

  std::string ChallengeHeader() const {
    return "Bearer error=\"invalid_token\", resource_metadata=\"" +
           stub_.Url("/.well-known/oauth-protected-resource/mcp") + "\"";
  }

  drov::testing::TempDir dir_;
  auth::SecretRedactionRegistry redaction_;
  OAuthStub stub_;
  std::shared_ptr<auth::McpOAuthTokenStore> store_;
  http::CurlHttpClient http_;
  std::vector<OAuthRegistration> registered_;
  std::vector<std::string> authorization_urls_;
};

TEST_F(McpOAuthClientTest, SignsInWithRegistrationPkceAndStoresTheTokens) {
  McpOAuthClient client(http_, stub_.Url("/mcp"), Options());
  EXPECT_EQ(client.CurrentAccessToken({}), std::nullopt);
  EXPECT_EQ(client.HandleUnauthorized({ChallengeHeader()}, {}), "at-1");

  ASSERT_EQ(stub_.registrations.size(), 1u);
  const nlohmann::json& registration = stub_.registrations[0];
  EXPECT_EQ(registration["client_name"], "Drov");
  EXPECT_EQ(registration["redirect_uris"], nlohmann::json::array({"http://127.0.0.1:5555/callback"}));
  EXPECT_EQ(registration["grant_types"], nlohmann::json::array({"authorization_code", "refresh_token"}));
  EXPECT_EQ(registration["response_types"], nlohmann::json::array({"code"}));
  EXPECT_EQ(registration["token_endpoint_auth_method"], "client_secret_post");
  EXPECT_EQ(registration["application_type"], "native");
  ASSERT_EQ(registered_.size(), 1u);
  EXPECT_EQ(registered_[0].client_id, "cid-1");
  EXPECT_EQ(registered_[0].client_secret, "csecret-1");

  ASSERT_EQ(authorization_urls_.size(), 1u);
  const std::string& url = authorization_urls_[0];
  EXPECT_EQ(url.rfind(stub_.Url("/authorize?tenant=t1&response_type=code&"), 0), 0u) << url;
  const auto query = QueryOf(url);
  EXPECT_EQ(query.at("client_id"), "cid-1");
  EXPECT_EQ(query.at("redirect_uri"), "http://127.0.0.1:5555/callback");
  EXPECT_EQ(query.at("code_challenge_method"), "S256");
  EXPECT_EQ(query.at("state").size(), 43u);
  EXPECT_EQ(query.at("scope"), "mcp:tools");
  EXPECT_EQ(query.at("resource"), stub_.Url("/mcp"));

  ASSERT_EQ(stub_.token_requests.size(), 1u);
  const auto& form = stub_.token_requests[0];
  EXPECT_EQ(form.at("client_id"), "cid-1");
  EXPECT_EQ(form.at("client_secret"), "csecret-1");
  EXPECT_EQ(form.at("redirect_uri"), "http://127.0.0.1:5555/callback");
  EXPECT_EQ(form.at("resource"), stub_.Url("/mcp"));

  const std::optional<OAuthTokenContainer> stored = store_->GetTokens({});
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->access_token, "at-1");
  EXPECT_EQ(stored->token_type, "bearer");
  EXPECT_EQ(stored->refresh_token, "rt-1");
  EXPECT_EQ(stored->expires_in, 3600);
  EXPECT_EQ(redaction_.Redact("at-1 rt-1 csecret-1"), "[REDACTED] [REDACTED] [REDACTED]");
  EXPECT_EQ(client.CurrentAccessToken({}), "at-1");
}

TEST_F(McpOAuthClientTest, EachAuthorizationHasItsOwnStateAndVerifier) {
  McpOAuthClient client(http_, stub_.Url("/mcp"), Options());
  client.Authorize(std::nullopt, {});
  client.Authorize(std::nullopt, {});
  ASSERT_EQ(authorization_urls_.size(), 2u);
  EXPECT_NE(QueryOf(authorization_urls_[0]).at("state"), QueryOf(authorization_urls_[1]).at("state"));
  EXPECT_NE(QueryOf(authorization_urls_[0]).at("code_challenge"), QueryOf(authorization_urls_[1]).at("code_challenge"));
  EXPECT_EQ(stub_.registrations.size(), 1u);  // one client per connection
}

TEST_F(McpOAuthClientTest, ScopeComesFromConfigurationThenChallengeThenMetadata) {
  McpOAuthClientOptions configured = Options();
  configured.scopes = std::vector<std::string>{"a", "b"};
  McpOAuthClient(http_, stub_.Url("/mcp"), configured).Authorize(BearerChallenge{std::nullopt, "c"}, {});
  McpOAuthClient(http_, stub_.Url("/mcp"), Options()).Authorize(BearerChallenge{std::nullopt, "c"}, {});
  ASSERT_EQ(authorization_urls_.size(), 2u);
  EXPECT_EQ(QueryOf(authorization_urls_[0]).at("scope"), "a b");
  EXPECT_EQ(QueryOf(authorization_urls_[1]).at("scope"), "c");
}

TEST_F(McpOAuthClientTest, StepUpAuthorizesAnewForWhatWasGrantedAndWhatIsNeeded) {
  McpOAuthClientOptions options = Options();
  options.client_id = "cid-1";
  options.scopes = std::vector<std::string>{"profile"};
  // A valid set with a refresh token: neither may stand in for the step-up.
  store_->StoreTokens({"Bearer", "at-0", "rt-1", 3600, "mcp:basic profile", common::DateTimeOffset::UtcNow()}, {});
  McpOAuthClient client(http_, stub_.Url("/mcp"), options);
  EXPECT_EQ(client.StepUp("mcp:write mcp:basic", {}).access_token, "at-1");
  ASSERT_EQ(authorization_urls_.size(), 1u);
  EXPECT_EQ(QueryOf(authorization_urls_[0]).at("scope"), "profile mcp:basic mcp:write");
  ASSERT_EQ(stub_.token_requests.size(), 1u);
  EXPECT_EQ(stub_.token_requests[0].at("grant_type"), "authorization_code");
  EXPECT_EQ(store_->GetTokens({})->access_token, "at-1");
}

TEST_F(McpOAuthClientTest, ConfiguredClientSkipsRegistrationAndUsesBasicWhenPostIsNotOffered) {
  stub_.server_metadata = R"({"issuer":")" + stub_.Url("") + R"(","authorization_endpoint":")" +
                          stub_.Url("/authorize") + R"(","token_endpoint":")" + stub_.Url("/token") +
                          R"(","code_challenge_methods_supported":["S256"]})";
  McpOAuthClientOptions options = Options();
  options.client_id = "my id";
  options.client_secret = "my:secret";
  McpOAuthClient client(http_, stub_.Url("/mcp"), options);
  EXPECT_EQ(client.HandleUnauthorized({}, {}), "at-1");
  EXPECT_TRUE(stub_.registrations.empty());
  EXPECT_TRUE(registered_.empty());
  ASSERT_EQ(stub_.token_authorizations.size(), 1u);
  // RFC 6749 section 2.3.1: both parts form-encoded before base64.
  EXPECT_EQ(stub_.token_authorizations[0], "Basic bXkraWQ6bXklM0FzZWNyZXQ=");
  EXPECT_EQ(stub_.token_requests[0].count("client_secret"), 0u);
}

// A client registered for one loopback redirect, signing in again on
// another port: a server that matches redirects exactly refuses it at its
// own page, which the browser never leaves. The request is tried first, so
// Drov's own client is registered anew and anyone else's fails at once.
TEST_F(McpOAuthClientTest, ARedirectTheServerRefusesIsFoundBeforeAnyBrowser) {
  const std::string old_redirect = "http://127.0.0.1:4444/callback";
  const std::string new_redirect = "http://127.0.0.1:5555/callback";
  const struct {
    const char* name;
    std::optional<std::string> registered_redirect;
    bool reregistrable;
    std::set<std::string> accepted;
    std::optional<std::string> signed_in_client;  // none: refused
    size_t tried_first;
  } cases[] = {
      {"same port: nothing to try", new_redirect, true, {new_redirect}, "old-id", 0},
      {"any loopback port accepted", old_redirect, true, {}, "old-id", 1},
      {"own client refused: registered anew", old_redirect, true, {old_redirect}, "cid-1", 1},
      {"someone else's client refused", old_redirect, false, {old_redirect}, std::nullopt, 1},
      {"unknown registration refused", std::nullopt, false, {old_redirect}, std::nullopt, 1},
  };
  for (const auto& c : cases) {
    drov::testing::TempDir dir;
    OAuthStub stub;
    stub.accepted_redirect_uris = c.accepted;
    McpOAuthClientOptions options = Options();
    options.token_cache = std::make_shared<auth::McpOAuthTokenStore>("demo", dir.path() / "t.json",
                                                                     stub.Url("/mcp"), redaction_);
    options.redirect_uri = new_redirect;
    options.client_id = "old-id";
    options.client_secret = "old-secret";
    options.registered_redirect_uri = c.registered_redirect;
    options.client_reregistrable = c.reregistrable;
    std::vector<std::string> opened;
    options.authorization_redirect = [&](const std::string& url, const std::string&,
                                         std::stop_token) {
      opened.push_back(url);
      std::lock_guard lock(stub.mutex);
      stub.last_challenge = QueryOf(url).at("code_challenge");
      return std::optional<std::string>("the-code");
    };
    McpOAuthClient client(http_, stub.Url("/mcp"), options);
    std::string failure;
    try {
      EXPECT_EQ(client.Authorize(std::nullopt, {}).access_token, "at-1") << c.name;
    } catch (const OAuthClientError& error) {
      failure = error.what();
    }
    if (c.signed_in_client) {
      EXPECT_EQ(failure, "") << c.name;
      ASSERT_EQ(opened.size(), 1u) << c.name;
      EXPECT_EQ(QueryOf(opened[0]).at("client_id"), *c.signed_in_client) << c.name;
      EXPECT_EQ(QueryOf(opened[0]).at("redirect_uri"), new_redirect) << c.name;
    } else {
      EXPECT_NE(failure.find("with the redirect URI " + new_redirect +
                             " (HTTP 400: invalid_redirect_uri)"),
                std::string::npos)
          << c.name << ": " << failure;
      EXPECT_TRUE(opened.empty()) << c.name;
    }
    EXPECT_EQ(stub.authorize_redirects.size(), c.tried_first) << c.name;
    const bool registered = c.signed_in_client == std::optional<std::string>("cid-1");
    ASSERT_EQ(stub.registrations.size(), registered ? 1u : 0u) << c.name;
    if (registered) {
      EXPECT_EQ(stub.registrations[0]["redirect_uris"], nlohmann::json::array({new_redirect}));
    }
  }
}

TEST_F(McpOAuthClientTest, ChooseTokenEndpointAuthMethod) {
  using List = std::optional<std::vector<std::string>>;
  EXPECT_EQ(ChooseTokenEndpointAuthMethod(std::nullopt), "client_secret_basic");
  EXPECT_EQ(ChooseTokenEndpointAuthMethod(List({"client_secret_basic", "client_secret_post"})), "client_secret_post");
  EXPECT_EQ(ChooseTokenEndpointAuthMethod(List({"none", "client_secret_basic"})), "client_secret_basic");
  EXPECT_EQ(ChooseTokenEndpointAuthMethod(List({"none"})), "none");
  EXPECT_EQ(ChooseTokenEndpointAuthMethod(List(std::vector<std::string>{})), "none");
}

TEST_F(McpOAuthClientTest, A401WithAStoredRefreshTokenRefreshesInsteadOfSigningIn) {
  McpOAuthClientOptions options = Options();
  options.client_id = "cid-1";
  options.client_secret = "csecret-1";
  store_->StoreTokens({"Bearer", "at-1", "rt-1", 3600, std::nullopt, common::DateTimeOffset::UtcNow()}, {});
  McpOAuthClient client(http_, stub_.Url("/mcp"), options);
  EXPECT_EQ(client.HandleUnauthorized({ChallengeHeader()}, {}), "at-2");
  EXPECT_TRUE(authorization_urls_.empty());
  ASSERT_EQ(stub_.token_requests.size(), 1u);
  EXPECT_EQ(stub_.token_requests[0].at("grant_type"), "refresh_token");
  EXPECT_EQ(stub_.token_requests[0].at("resource"), stub_.Url("/mcp"));
  const std::optional<OAuthTokenContainer> stored = store_->GetTokens({});
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->access_token, "at-2");
  EXPECT_EQ(stored->refresh_token, "rt-1");  // the server issued none, so the old one stays
}

TEST_F(McpOAuthClientTest, AnExpiredSetIsRefreshedBeforeTheRequest) {
  McpOAuthClientOptions options = Options();
  options.client_id = "cid-1";
  options.authorization_redirect = nullptr;  // the connection road cannot sign in
  const auto an_hour_ago = common::DateTimeOffset{common::DateTimeOffset::UtcNow().utc - std::chrono::hours(2), 0};
  store_->StoreTokens({"Bearer", "old", "rt-1", 3600, std::nullopt, an_hour_ago}, {});
  McpOAuthClient client(http_, stub_.Url("/mcp"), options);
  EXPECT_EQ(client.CurrentAccessToken({}), "at-2");
  EXPECT_EQ(store_->GetTokens({})->access_token, "at-2");
}

TEST_F(McpOAuthClientTest, ARefusedRefreshFallsBackToSigningIn) {
  McpOAuthClientOptions options = Options();
  options.client_id = "cid-1";
  store_->StoreTokens({"Bearer", "at-0", "revoked", 3600, std::nullopt, common::DateTimeOffset::UtcNow()}, {});
  McpOAuthClient client(http_, stub_.Url("/mcp"), options);
  EXPECT_EQ(client.HandleUnauthorized({ChallengeHeader()}, {}), "at-1");
  EXPECT_EQ(authorization_urls_.size(), 1u);
}

TEST_F(McpOAuthClientTest, TokenErrorsNameTheServersErrorWithoutControlCharacters) {
  McpOAuthClientOptions options = Options();
  options.authorization_redirect = [](const std::string&, const std::string&, std::stop_token) {
    return std::optional<std::string>("wrong-code");
  };
  McpOAuthClient client(http_, stub_.Url("/mcp"), options);
  try {
    client.Authorize(std::nullopt, {});
    FAIL();
  } catch (const OAuthClientError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Token request to '" + stub_.Url("/token") + "' failed with status 400: invalid_grant (bad[2Jgrant).");
    EXPECT_EQ(std::string(e.what()).find("wrong-code"), std::string::npos);
  }
  EXPECT_FALSE(store_->GetTokens({}));
}

// Hostile input [label: hostile]
TEST_F(McpOAuthClientTest, HostileAnswersFailBeforeAnyBrowserAndStoreNothing) {
  const std::string good_server = stub_.server_metadata;
  const std::string good_resource = stub_.resource_metadata;
  const struct {
    std::string resource_metadata;
    std::string server_metadata;
    std::string registration;
    std::string token;
    const char* message_part;
  } cases[] = {
      {R"({"resource":"http://localhost:1/elsewhere"})", good_server, "", "", "Resource URI in metadata"},
      {good_resource, R"({"issuer":"http://localhost:9/"})", "", "", "Issuer in metadata"},
      {good_resource, std::string(2 * 1024 * 1024, ' '), "", "", "larger"},
      {good_resource, "not json", "", "", "not valid JSON"},
      {good_resource, "", "", "", "No authorization server metadata found"},
      {good_resource, good_server, R"({"client_secret":"x"})", "", "no client_id"},
      {good_resource, good_server, R"({"client_id":7})", "", "registration response is not valid"},
      {good_resource, good_server, "", R"({"token_type":"bearer"})", "no access_token"},
      {good_resource, good_server, "", R"({"access_token":5})", "token response is not valid"},
      {good_resource, good_server, "", R"({"access_token":"a","expires_in":"3600"})", "token response is not valid"},
      {good_resource, good_server, "", R"({"access_token":"a","expires_in":1.5})", "token response is not valid"},
  };
  for (const auto& c : cases) {
    stub_.resource_metadata = c.resource_metadata;
    stub_.server_metadata = c.server_metadata;
    if (!c.registration.empty()) stub_.registration_response = c.registration;
    if (!c.token.empty()) stub_.code_token_response = c.token;
    const size_t browsers_before = authorization_urls_.size();
    McpOAuthClient client(http_, stub_.Url("/mcp"), Options());
    try {
      client.HandleUnauthorized({ChallengeHeader()}, {});
      ADD_FAILURE() << c.message_part;
    } catch (const OAuthClientError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
    if (c.token.empty()) {
      EXPECT_EQ(authorization_urls_.size(), browsers_before) << c.message_part;
    }
    EXPECT_FALSE(store_->GetTokens({})) << c.message_part;
    stub_.registration_response = R"({"client_id":"cid-1","client_secret":"csecret-1"})";
  }
}

TEST_F(McpOAuthClientTest, AnInsecureEndpointGetsNoBearer) {
  EXPECT_THROW(McpOAuthClient(http_, "http://mcp.example.com/mcp", Options()), OAuthClientError);
}

}  // namespace
}  // namespace drov::infrastructure::mcp::oauth

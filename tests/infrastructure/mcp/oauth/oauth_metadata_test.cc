#include "infrastructure/mcp/oauth/oauth_metadata.h"

#include <gtest/gtest.h>

namespace drov::infrastructure::mcp::oauth {
namespace {

TEST(OAuthMetadataTest, ParseBearerChallenge) {
  const struct {
    std::vector<std::string> headers;
    std::optional<BearerChallenge> expected;
  } cases[] = {
      {{R"(Bearer error="invalid_token", resource_metadata="http://h/.well-known/x", scope="a b")"},
       BearerChallenge{"http://h/.well-known/x", "a b", "invalid_token"}},
      {{"bearer"}, BearerChallenge{}},
      {{R"(Basic realm="x", Bearer resource_metadata=http://h/m)"}, BearerChallenge{"http://h/m", std::nullopt}},
      {{R"(Basic realm="x")", R"(Bearer scope="q\"r")"}, BearerChallenge{std::nullopt, "q\"r"}},
      {{R"(Bearer scope="mine", Basic scope="theirs")"}, BearerChallenge{std::nullopt, "mine"}},
      {{R"(Basic resource_metadata="http://h/m")"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseBearerChallenge(c.headers), c.expected) << c.headers.size();
}

TEST(OAuthMetadataTest, InsufficientScopeNamesWhatTheRefusedRequestNeeds) {
  const struct {
    std::vector<std::string> headers;
    std::optional<std::string> expected;
  } cases[] = {
      {{R"(Bearer error="insufficient_scope", scope="mcp:basic  mcp:write", resource_metadata="http://h/m")"},
       "mcp:basic mcp:write"},
      {{R"(Basic realm="x", Bearer scope="files:write", error=insufficient_scope)"}, "files:write"},
      // Nothing to ask for, or not a scope refusal at all.
      {{R"(Bearer error="insufficient_scope")"}, std::nullopt},
      {{R"(Bearer error="invalid_token", scope="a")"}, std::nullopt},
      {{R"(Basic error="insufficient_scope", scope="a")"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(InsufficientScope(c.headers), c.expected) << c.headers.front();
}

TEST(OAuthMetadataTest, ScopeUnionKeepsEachScopeOnceInFirstOrder) {
  EXPECT_EQ(ScopeUnion({"mcp:basic", std::nullopt, "mcp:basic mcp:write", " x  mcp:write "}),
            "mcp:basic mcp:write x");
  EXPECT_EQ(ScopeUnion({std::nullopt, "", " "}), std::nullopt);
}

TEST(OAuthMetadataTest, CheckOAuthUrl) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://auth.example.com/authorize?x=1", true},
      {"http://localhost:3001/token", true},
      {"http://127.0.0.1:8/", true},
      {"http://auth.example.com/token", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://auth.example.com/a b", false},
      {"https://auth.example.com/a\"b", false},
      {"https://auth.example.com/a'b", false},
      {"https://auth.example.com/a\\b", false},
      {"https://auth.example.com/<b>", false},
      {"https://auth.example.com/\x01", false},
      {"/relative", false},
  };
  for (const auto& c : cases) {
    if (c.allowed) {
      EXPECT_NO_THROW(CheckOAuthUrl(c.url, "Token endpoint")) << c.url;
    } else {
      EXPECT_THROW(CheckOAuthUrl(c.url, "Token endpoint"), OAuthClientError) << c.url;
    }
  }
}

TEST(OAuthMetadataTest, ResourceMatchesEndpoint) {
  const struct {
    const char* resource;
    const char* endpoint;
    bool matches;
  } cases[] = {
      {"http://localhost:3000/mcp", "http://localhost:3000/mcp", true},
      {"http://localhost:3000", "http://localhost:3000/mcp", true},
      {"http://localhost:3000/", "http://localhost:3000/mcp", true},
      {"https://h/api", "https://h/api/mcp", true},
      {"https://h:443/api/", "https://h/api/mcp", true},
      {"https://h/ap", "https://h/api/mcp", false},
      {"https://h/mcp/deeper", "https://h/mcp", false},
      {"https://other/mcp", "https://h/mcp", false},
      {"http://h/mcp", "https://h/mcp", false},
      {"https://h:8443/mcp", "https://h/mcp", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResourceMatchesEndpoint(c.resource, c.endpoint), c.matches) << c.resource << " " << c.endpoint;
  }
}

TEST(OAuthMetadataTest, WellKnownUrls) {
  EXPECT_EQ(ProtectedResourceMetadataUrls("https://h:8/api/mcp?x=1"),
            (std::vector<std::string>{"https://h:8/.well-known/oauth-protected-resource/api/mcp",
                                      "https://h:8/.well-known/oauth-protected-resource"}));
  EXPECT_EQ(ProtectedResourceMetadataUrls("https://h/"),
            (std::vector<std::string>{"https://h/.well-known/oauth-protected-resource"}));
  EXPECT_EQ(AuthorizationServerMetadataUrls("http://localhost:3001/"),
            (std::vector<std::string>{"http://localhost:3001/.well-known/oauth-authorization-server",
                                      "http://localhost:3001/.well-known/openid-configuration"}));
  EXPECT_EQ(AuthorizationServerMetadataUrls("https://h/tenant1"),
            (std::vector<std::string>{"https://h/.well-known/oauth-authorization-server/tenant1",
                                      "https://h/.well-known/openid-configuration/tenant1",
                                      "https://h/tenant1/.well-known/openid-configuration"}));
}

constexpr const char* kEndpoint = "http://localhost:3000/mcp";

TEST(OAuthMetadataTest, ProtectedResourceMetadataIsReadStrictly) {
  const ProtectedResourceMetadata good = ParseProtectedResourceMetadata(
      R"({"resource":"http://localhost:3000/mcp","authorization_servers":["http://localhost:3001/"],)"
      R"("scopes_supported":["mcp:tools"],"extra":1})",
      kEndpoint);
  EXPECT_EQ(good.authorization_servers, std::vector<std::string>{"http://localhost:3001/"});
  EXPECT_EQ(good.scopes_supported, std::vector<std::string>{"mcp:tools"});

  const struct {
    const char* body;
    const char* message_part;
  } refused[] = {
      {R"({"resource":"http://localhost:3000/other"})",
       "Resource URI in metadata 'http://localhost:3000/other' does not match the endpoint "
       "'http://localhost:3000/mcp'."},
      {R"({"authorization_servers":[]})", "has no \"resource\""},
      {R"({"resource":5})", "must be"},
      {R"({"resource":"http://localhost:3000/mcp","authorization_servers":"http://a/"})", "must be"},
      {R"({"resource":"http://localhost:3000/mcp","authorization_servers":["http://evil.example/"]})",
       "neither https nor loopback"},
      {R"({"resource":"http://localhost:3000/mcp","authorization_servers":["https://a b/"]})", "white space"},
      {"<html>", "not valid JSON"},
      {"[]", "not a JSON object"},
  };
  for (const auto& c : refused) {
    try {
      ParseProtectedResourceMetadata(c.body, kEndpoint);
      ADD_FAILURE() << c.body;
    } catch (const OAuthClientError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

TEST(OAuthMetadataTest, AuthorizationServerMetadataIsReadStrictly) {
  const std::string base =
      R"("authorization_endpoint":"http://localhost:3001/authorize","token_endpoint":"http://localhost:3001/token")";
  const AuthorizationServerMetadata good = ParseAuthorizationServerMetadata(
      R"({"issuer":"http://localhost:3001",)" + base + R"(,"code_challenge_methods_supported":["plain","S256"]})",
      "http://localhost:3001/");
  EXPECT_EQ(good.token_endpoint, "http://localhost:3001/token");
  EXPECT_FALSE(good.registration_endpoint);

  // A 2025-03-26 server's origin is its authorization server, and its
  // metadata may name an issuer path; another origin is still refused.
  const std::string legacy = R"(,"code_challenge_methods_supported":["S256"]})";
  EXPECT_EQ(ParseAuthorizationServerMetadata(R"({"issuer":"http://localhost:3001/oauth",)" + base + legacy,
                                             "http://localhost:3001", IssuerMatch::kSameOrigin)
                .issuer,
            "http://localhost:3001/oauth");
  EXPECT_THROW(ParseAuthorizationServerMetadata(R"({"issuer":"http://localhost:3002/oauth",)" + base + legacy,
                                                "http://localhost:3001", IssuerMatch::kSameOrigin),
               OAuthClientError);
  EXPECT_THROW(ParseAuthorizationServerMetadata(R"({"issuer":"http://localhost:3001/oauth",)" + base + legacy,
                                                "http://localhost:3001"),
               OAuthClientError);
  const AuthorizationServerMetadata defaults = DefaultAuthorizationServerMetadata("http://localhost:3001");
  EXPECT_EQ(defaults.authorization_endpoint, "http://localhost:3001/authorize");
  EXPECT_EQ(defaults.token_endpoint, "http://localhost:3001/token");
  EXPECT_EQ(defaults.registration_endpoint, "http://localhost:3001/register");

  const struct {
    std::string body;
    const char* message_part;
  } refused[] = {
      {R"({"issuer":"http://localhost:3002/",)" + base + R"(,"code_challenge_methods_supported":["S256"]})",
       "Issuer in metadata 'http://localhost:3002/' does not match"},
      {R"({"issuer":"http://localhost:3001/",)" + base + R"(,"code_challenge_methods_supported":["plain"]})",
       "does not support PKCE with S256"},
      {R"({"issuer":"http://localhost:3001/",)" + base + "}", "does not support PKCE with S256"},
      {R"({"issuer":"http://localhost:3001/","token_endpoint":"http://localhost:3001/token",)"
       R"("code_challenge_methods_supported":["S256"]})",
       "has no \"authorization_endpoint\""},
      {R"({"issuer":"http://localhost:3001/","authorization_endpoint":"javascript:void",)"
       R"("token_endpoint":"http://localhost:3001/token","code_challenge_methods_supported":["S256"]})",
       "Authorization endpoint URL"},
      {R"({"issuer":"http://localhost:3001/",)" + base +
           R"(,"registration_endpoint":"http://attacker.example/r","code_challenge_methods_supported":["S256"]})",
       "Registration endpoint URL"},
  };
  for (const auto& c : refused) {
    try {
      ParseAuthorizationServerMetadata(c.body, "http://localhost:3001/");
      ADD_FAILURE() << c.body;
    } catch (const OAuthClientError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

TEST(OAuthMetadataTest, SanitizeServerTextDropsControlsAndCuts) {
  EXPECT_EQ(SanitizeServerText("bad\x1b[31m\r\nthing\x7f"), "bad[31mthing");
  EXPECT_EQ(SanitizeServerText(std::string(300, 'x')).size(), 200u);
  EXPECT_EQ(SanitizeServerText("\xC3\xA9"), "\xC3\xA9");
}

}  // namespace
}  // namespace drov::infrastructure::mcp::oauth

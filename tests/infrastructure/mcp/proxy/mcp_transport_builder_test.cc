/*
 * Checks how a server definition and an auth context become the options of an HTTP connection:
 * endpoint, headers, bearer source, timeout and TLS. The fixture pairs a scripted auth provider
 * and a recording bridge with real token stores in a temporary directory, so the OAuth tests store
 * a token first and then see what the builder makes of it. Build refuses an OAuth server without a
 * usable token, while BuildForProbe goes on without one and may attach a capture that watches
 * responses for a Bearer challenge. URI building, mode mapping, TLS loading and the capture are
 * also tested directly.
 */
#include "infrastructure/mcp/proxy/mcp_transport_builder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "infrastructure/http/curl_http_client.h"
#include "infrastructure/mcp/auth/secret_redaction_registry.h"
#include "infrastructure/mcp/auth/stored_oauth_bearer_source.h"
#include "infrastructure/mcp/secrets/environment_secret_resolver.h"
#include "infrastructure/runner/shell_lexer.h"
#include "test_support.h"

namespace drov::infrastructure::mcp::proxy {
namespace {

namespace dm = domain::mcp;
using application::ports::McpCredentialResolutionError;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Returns whatever context the test has set, for any definition. A set refusal takes precedence
// over the context.
class FakeAuthProvider : public application::ports::IMcpAuthProvider {
 public:
  dm::McpAuthContext GetAuthContext(const dm::McpServerDefinition&, std::stop_token) const override {
    if (refusal) throw McpCredentialResolutionError(*refusal);
    return context;
  }
  dm::McpAuthContext context;
  std::optional<std::string> refusal;
};

// Keeps a copy of the options and then throws, so Connect can be tested up to the bridge without a
// network. The copy has to come before the throw, and it is needed because the options arrive by
// reference.
class RecordingBridge : public IMcpSdkBridge {
 public:
  std::unique_ptr<client::IMcpClient> ConnectHttp(const http::HttpClientOptions& options, std::stop_token,
                                                  client::Deadline) const override {
    last = options;
    throw client::McpClientError("not connected in this test");
  }
  mutable std::optional<http::HttpClientOptions> last;
};

// Without an auth argument the server counts as having no authentication, which is what makes a
// probe watch for a challenge.
dm::McpServerDefinition Http(std::string name, std::string endpoint, dm::McpAuthConfig auth = dm::NoneAuthConfig{}) {
  dm::McpServerDefinition definition;
  definition.name = std::move(name);
  definition.transport = {dm::McpTransportKind::kHttp, std::move(endpoint)};
  definition.auth = std::move(auth);
  return definition;
}

class McpTransportBuilderTest : public ::testing::Test {
 protected:
  // Here the token source factory is the real one, reading the same stores_ that StoreToken writes
  // to. The lambdas hold this, so the builder must not outlive the fixture.
  McpTransportBuilderTest()
      : stores_(dir_.path(), redaction_),
        resolver_(stores_),
        oauth_(http_, stores_, resolver_, redaction_),
        builder_(
            lexer_, "1.2.3",
            [this]() -> const application::ports::IMcpAuthProvider& { return auth_; },
            [this]() -> const auth::McpOAuthTokenStoreFactory& { return stores_; }, bridge_,
            [this](const dm::McpServerDefinition& definition, const std::string& endpoint,
                   std::shared_ptr<const infrastructure::http::TlsOptions> tls,
                   std::stop_token stop) {
              return oauth_.Create(definition, endpoint, std::move(tls), stop);
            }) {}

  // Files the token under the pair of server name and endpoint. The tests rely on both: a token
  // stored for one endpoint must not turn up for another under the same name.
  void StoreToken(const std::string& server, const std::string& endpoint,
                  const std::string& access) {
    oauth::OAuthTokenContainer tokens;
    tokens.access_token = access;
    // Stamped with the current time, and no expiry is set here.
    tokens.obtained_at = common::DateTimeOffset::UtcNow();
    stores_.Create(server, endpoint).StoreTokens(tokens, {});
  }

  /// The token a connection built from `definition` sends.
  std::optional<std::string> SentToken(const dm::McpServerDefinition& definition) {
    // Throws std::bad_variant_access if the definition does not build to an HTTP transport, which
    // fails the test.
    const auto options = std::get<http::HttpClientOptions>(builder_.Build(definition, {}));
    EXPECT_EQ(Find(options.headers, "Authorization"), std::nullopt)
        << "a static header would outlive a refresh";
    // The token is asked from the source at the moment of the call, as a connection would do it,
    // and is not read from the options. No source gives nullopt, the same as a source without a
    // token.
    return options.bearer_source ? options.bearer_source->CurrentToken({}) : std::nullopt;
  }

  // Compares names exactly, including case, and returns the first match, so a second header of the
  // same name would go unnoticed.
  static std::optional<std::string> Find(const Headers& headers, const std::string& name) {
    for (const auto& [key, value] : headers) {
      if (key == name) return value;
    }
    return std::nullopt;
  }

  // Construction follows this order. The resolver and the OAuth sources take the stores, so those
  // come first, and the builder stays last because it refers to the lexer and the bridge.
  testing::TempDir dir_;
  auth::SecretRedactionRegistry redaction_;
  auth::McpOAuthTokenStoreFactory stores_;
  secrets::EnvironmentSecretResolver resolver_;
  infrastructure::http::CurlHttpClient http_;
  auth::StoredOAuthBearerSources oauth_;
  runner::ShellLexer lexer_;
  FakeAuthProvider auth_;
  RecordingBridge bridge_;
  McpTransportBuilder builder_;
};

TEST(McpTransportBuilderUriTest, AppendsEscapedQueryParameters) {
  struct Case {
    std::string endpoint;
    std::optional<std::map<std::string, std::string>> parameters;
    std::string expected;
  };
  // Added parameters drop the fragment and join an existing query with &: "?x=1#top" plus k="a b"
  // gives "?x=1&k=a%20b". With a null or empty map the endpoint comes back untouched, fragment
  // included. A bare "?" gets no extra &, and a host without a path gains "/" before the query.
  // Non-ASCII text is escaped byte by byte, so é becomes %C3%A9, while ~-_. stay as they are.
  const Case cases[] = {
      {"https://h.example/mcp?x=1#top", std::map<std::string, std::string>{{"k", "a b"}},
       "https://h.example/mcp?x=1&k=a%20b"},
      {"https://h.example/mcp?x=1#top", std::nullopt, "https://h.example/mcp?x=1#top"},
      {"https://h.example/mcp?x=1#top", std::map<std::string, std::string>{}, "https://h.example/mcp?x=1#top"},
      {"https://h.example/mcp", std::map<std::string, std::string>{{"a", "1"}, {"b", "&="}},
       "https://h.example/mcp?a=1&b=%26%3D"},
      {"https://h.example/mcp?", std::map<std::string, std::string>{{"a", "1"}}, "https://h.example/mcp?a=1"},
      {"https://h.example:8443", std::map<std::string, std::string>{{"api key", "\xC3\xA9~-_."}},
       "https://h.example:8443/?api%20key=%C3%A9~-_."},
  };
  for (const auto& c : cases) {
    dm::McpAuthContext context;
    context.query_parameters = c.parameters;
    EXPECT_EQ(McpTransportBuilder::BuildEndpointUri(c.endpoint, context), c.expected) << c.endpoint;
  }
  // Refused are a path without a host, a scheme other than http or https, a host and port without
  // a scheme, and an empty string. The context is empty, so the check does not depend on there
  // being parameters to add.
  for (const char* bad : {"/mcp", "ftp://h.example/mcp", "h.example:80/mcp", ""}) {
    EXPECT_THROW(McpTransportBuilder::BuildEndpointUri(bad, {}), client::McpClientError) << bad;
  }
}

TEST(McpTransportBuilderUriTest, MapsEveryKindToItsMode) {
  EXPECT_EQ(McpTransportBuilder::MapTransportMode(dm::McpTransportKind::kHttp), http::HttpTransportMode::kStreamableHttp);
  EXPECT_EQ(McpTransportBuilder::MapTransportMode(dm::McpTransportKind::kSse), http::HttpTransportMode::kSse);
  EXPECT_EQ(McpTransportBuilder::MapTransportMode(dm::McpTransportKind::kHttpAutoDetect),
            http::HttpTransportMode::kAutoDetect);
  // An unknown kind falls back to auto-detection instead of failing.
  EXPECT_EQ(McpTransportBuilder::MapTransportMode(dm::McpTransportKind::kUnknown), http::HttpTransportMode::kAutoDetect);
}

TEST_F(McpTransportBuilderTest, HttpTransportCarriesTheContextsCredentialsAndSettings) {
  auth_.context.headers = {{"X-Api-Key", "k1"}};
  // The space shows that context parameters pass through the same escaping as in the URI test: "t
  // 1" arrives as "t%201".
  auth_.context.query_parameters = std::map<std::string, std::string>{{"token", "t 1"}};
  dm::McpServerDefinition definition = Http("api", "https://h.example/mcp");
  definition.transport.kind = dm::McpTransportKind::kSse;
  definition.connect_timeout = std::chrono::seconds(7);

  auto options = std::get<http::HttpClientOptions>(builder_.Build(definition, {}));
  EXPECT_EQ(options.endpoint, "https://h.example/mcp?token=t%201");
  EXPECT_EQ(options.mode, http::HttpTransportMode::kSse);
  EXPECT_EQ(options.name, "api");
  EXPECT_EQ(options.connect_timeout, std::chrono::seconds(7));
  EXPECT_EQ(options.headers, (Headers{{"X-Api-Key", "k1"}}));
  EXPECT_EQ(options.tls, nullptr);
  EXPECT_EQ(options.client_version, "1.2.3");

  // Without a configured timeout the builder falls back to 30 seconds.
  definition.connect_timeout.reset();
  EXPECT_EQ(std::get<http::HttpClientOptions>(builder_.Build(definition, {})).connect_timeout,
            std::chrono::seconds(30));

  // A refusal by the provider must leave Build with its type intact, since callers tell credential
  // problems apart by this exception.
  auth_.refusal = "Secret reference 'env:X' resolved to null. Verify the secret is set.";
  EXPECT_THROW(builder_.Build(definition, {}), McpCredentialResolutionError);
}

TEST_F(McpTransportBuilderTest, OAuthServerNeedsAStoredTokenExceptWhenProbed) {
  const dm::McpServerDefinition docs = Http("docs", "https://h.example/mcp", dm::McpOAuthConfig{});
  // Written as try and catch because the exact text matters: it names the login command the user
  // should run. ADD_FAILURE covers the path where nothing is thrown.
  try {
    builder_.Build(docs, {});
    ADD_FAILURE() << "built without a token";
  } catch (const McpCredentialResolutionError& error) {
    EXPECT_STREQ(error.what(), "No valid OAuth token for 'docs'. Run: drov mcp auth login --server docs");
  }
  // The probe tolerates the missing token and simply sends no Authorization header, so the
  // server's own answer can be classified. No capture is attached, because the definition already
  // states its auth.
  auto probe = builder_.BuildForProbe(docs, {});
  EXPECT_EQ(probe.capture, nullptr);
  EXPECT_EQ(Find(std::get<http::HttpClientOptions>(probe.transport).headers, "Authorization"), std::nullopt);

  // An empty access token counts as no token at all.
  StoreToken("docs", "https://h.example/mcp", "");
  EXPECT_THROW(builder_.Build(docs, {}), McpCredentialResolutionError);

  auth_.context.headers = {{"Authorization", "Basic old"}};
  StoreToken("docs", "https://h.example/mcp", "at-1");
  // SentToken insists that no static Authorization header is present, so the context's header has
  // to go before the call.
  auth_.context.headers.clear();
  EXPECT_EQ(SentToken(docs), "at-1");
  // A probe differs from a normal build in two ways visible here: the token travels as a plain
  // header instead of through a bearer source, and it takes the place of the context's own
  // Authorization value.
  auth_.context.headers = {{"Authorization", "Basic old"}};
  EXPECT_EQ(Find(std::get<http::HttpClientOptions>(builder_.BuildForProbe(docs, {}).transport).headers,
                 "Authorization"),
            "Bearer at-1");

  // The stored token never travels in the clear off this machine.
  auth_.context.headers.clear();
  const dm::McpServerDefinition plain = Http("docs", "http://h.example/mcp", dm::McpOAuthConfig{});
  // Stored for exactly this endpoint, so the refusal below can only come from the plain http
  // scheme on a host that is not loopback.
  StoreToken("docs", "http://h.example/mcp", "at-1");
  EXPECT_THROW(builder_.Build(plain, {}), McpCredentialResolutionError);
  EXPECT_EQ(Find(std::get<http::HttpClientOptions>(builder_.BuildForProbe(plain, {}).transport).headers,
                 "Authorization"),
            std::nullopt);

  // Nor to any endpoint but the one it was issued for, whatever the name.
  const dm::McpServerDefinition loopback =
      Http("docs", "http://127.0.0.1:9/mcp", dm::McpOAuthConfig{});
  // The server name matches but the endpoint does not. Plain http is no obstacle on loopback, as
  // the last step of this test shows, so the mismatch alone must cause the refusal.
  StoreToken("docs", "https://h.example/mcp", "at-1");
  EXPECT_THROW(builder_.Build(loopback, {}), McpCredentialResolutionError);
  EXPECT_EQ(
      Find(
          std::get<http::HttpClientOptions>(builder_.BuildForProbe(loopback, {}).transport).headers,
          "Authorization"),
      std::nullopt);
  // Once a token is stored for the loopback endpoint itself, the same definition builds and sends
  // it.
  StoreToken("docs", "http://127.0.0.1:9/mcp", "at-9");
  EXPECT_EQ(SentToken(loopback), "at-9");
}

TEST_F(McpTransportBuilderTest, OnlyServersWithoutAuthenticationAreWatchedForABearerChallenge) {
  struct Case {
    dm::McpServerDefinition definition;
    bool captured;
  };
  // Set up by hand because the Http helper fixes the kind to kHttp. For stdio the second transport
  // field holds a command line, and there are no HTTP responses to watch.
  dm::McpServerDefinition stdio;
  stdio.name = "local";
  stdio.transport = {dm::McpTransportKind::kStdio, "node server.js"};
  const Case cases[] = {
      {Http("open", "http://127.0.0.1:1/mcp"), true},
      {Http("bearer", "http://127.0.0.1:1/mcp", dm::BearerAuthConfig{"env:T"}), false},
      {Http("oauth", "http://127.0.0.1:1/mcp", dm::McpOAuthConfig{}), false},
      {stdio, false},
  };
  for (const auto& c : cases) {
    auto probe = builder_.BuildForProbe(c.definition, {});
    EXPECT_EQ(probe.capture != nullptr, c.captured) << c.definition.name;
    if (!probe.capture) continue;
    infrastructure::http::HttpResponseHead head;
    head.status = 401;
    head.headers.Add("WWW-Authenticate", "bearer realm=\"x\"");
    // Calls the handler in the built options rather than the capture itself, which proves that the
    // two are connected.
    std::get<http::HttpClientOptions>(probe.transport).on_response(head);
    EXPECT_TRUE(probe.capture->HasBearerChallenge());
  }
}

TEST(WwwAuthenticateCaptureTest, SeesOnlyABearerChallengeOnA401) {
  struct Case {
    int status;
    std::vector<std::string> challenges;
    bool expected;
  };
  // The scheme is matched without regard to case, in any header value and also after a comma
  // inside one, as in `Basic realm="x", Bearer scope="a"`. The word must stand as a whole scheme:
  // a quoted realm "bearer", a parameter bearer=1 and the longer name Bearerish do not count. On
  // 403 and 200 even a real Bearer challenge is ignored.
  const Case cases[] = {
      {401, {"bearer"}, true},
      {401, {"Bearer realm=\"mcp\", resource_metadata=\"https://h/.well-known\""}, true},
      {401, {"Basic realm=\"x\"", "BEARER"}, true},
      {401, {"Basic realm=\"x\", Bearer scope=\"a\""}, true},
      {401, {"Basic realm=\"x\""}, false},
      {401, {"Basic realm=\"bearer\""}, false},
      {401, {"Basic bearer=1"}, false},
      {401, {"Bearerish"}, false},
      {401, {}, false},
      {403, {"Bearer"}, false},
      {200, {"Bearer"}, false},
  };
  for (const auto& c : cases) {
    http::WwwAuthenticateCapture capture;
    infrastructure::http::HttpResponseHead head;
    head.status = c.status;
    // Adds a separate header line for each value, so the row with Basic and BEARER tests that the
    // search goes past the first line.
    for (const auto& value : c.challenges) head.headers.Add("WWW-Authenticate", value);
    capture.Observe(head);
    EXPECT_EQ(capture.HasBearerChallenge(), c.expected) << c.status << " " << ::testing::PrintToString(c.challenges);
  }
  // Never cleared by a later response.
  http::WwwAuthenticateCapture capture;
  infrastructure::http::HttpResponseHead head;
  head.status = 401;
  head.headers.Add("WWW-Authenticate", "Bearer");
  capture.Observe(head);
  // Only the status changes; observing this head alone would give false, so the true result must
  // come from the first call.
  head.status = 200;
  capture.Observe(head);
  EXPECT_TRUE(capture.HasBearerChallenge());
}

TEST_F(McpTransportBuilderTest, TlsPathsComeFromTheSettingsOrTheContextAndBadFilesFailTheBuild) {
  dm::McpServerDefinition definition = Http("api", "https://h.example/mcp");
  // With neither TLS settings nor paths in the context the result is null, which leaves the
  // connection on its defaults.
  EXPECT_EQ(McpTransportBuilder::BuildTlsOptions(definition, {}), nullptr);

  // A CA path alone: trust anchor, no client certificate. A missing file
  // fails with its path.
  definition.tls = dm::McpTlsConfig{(dir_.path() / "missing-ca.pem").string(), std::nullopt, std::nullopt};
  try {
    McpTransportBuilder::BuildTlsOptions(definition, {});
    ADD_FAILURE() << "loaded a missing CA";
  } catch (const infrastructure::http::TlsLoadError& error) {
    EXPECT_NE(std::string(error.what()).find("missing-ca.pem"), std::string::npos) << error.what();
  }

  // The key from an mTLS context pairs with the settings' certificate.
  definition.tls = dm::McpTlsConfig{std::nullopt, (dir_.path() / "cert.pem").string(), std::nullopt};
  dm::McpAuthContext context;
  // Neither file exists, so loading has to fail. That the error names cert.pem shows the
  // certificate path from the settings was used although the key came from the context.
  context.client_key_path = (dir_.path() / "context.key").string();
  try {
    McpTransportBuilder::BuildTlsOptions(definition, context);
    ADD_FAILURE() << "loaded missing client files";
  } catch (const infrastructure::http::TlsLoadError& error) {
    EXPECT_NE(std::string(error.what()).find("cert.pem"), std::string::npos) << error.what();
  }
}

TEST_F(McpTransportBuilderTest, ConnectHandsTheBuiltHttpTransportToTheBridge) {
  auth_.context.headers = {{"Authorization", "Bearer s3"}};
  // The bridge throws this type itself, but a bad endpoint would raise it too. Only the recorded
  // options below prove that the call got as far as the bridge.
  EXPECT_THROW(builder_.Connect(Http("api", "https://h.example/mcp"), {}, std::nullopt), client::McpClientError);
  // Fatal, because the next lines dereference the optional.
  ASSERT_TRUE(bridge_.last.has_value());
  EXPECT_EQ(bridge_.last->endpoint, "https://h.example/mcp");
  // For a server without OAuth, the context's Authorization header goes through unchanged as a
  // static header.
  EXPECT_EQ(Find(bridge_.last->headers, "Authorization"), "Bearer s3");
}

}  // namespace
}  // namespace drov::infrastructure::mcp::proxy

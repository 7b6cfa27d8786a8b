#include "infrastructure/mcp/auth/mcp_oauth_token_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/json_parse.h"
#include "test_support.h"

namespace drov::infrastructure::mcp::auth {
namespace {

namespace fs = std::filesystem;
using oauth::OAuthTokenContainer;
using testing::ReadFile;
using testing::TempDir;

unsigned Mode(const fs::path& path) {
  struct stat info;
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

OAuthTokenContainer Tokens(std::string access, std::optional<int32_t> expires_in,
                           common::DateTimeOffset obtained = common::DateTimeOffset::UtcNow()) {
  OAuthTokenContainer tokens;
  tokens.access_token = std::move(access);
  tokens.refresh_token = "refresh-" + tokens.access_token;
  tokens.expires_in = expires_in;
  tokens.obtained_at = obtained;
  return tokens;
}

class McpOAuthTokenStoreTest : public ::testing::Test {
 protected:
  fs::path DataDir() const { return temp_.path() / "data"; }
  fs::path File() const { return DataDir() / "mcp-oauth-tokens.json"; }
  McpOAuthTokenStore Store(const std::string& server, const std::string& resource = kResource) {
    return McpOAuthTokenStoreFactory(DataDir(), registry_).Create(server, resource);
  }
  static constexpr const char* kResource = "https://mcp.example/mcp";

  TempDir temp_;
  SecretRedactionRegistry registry_;
};

TEST_F(McpOAuthTokenStoreTest, RoundTripIsPrivateAndKeepsOtherEntries) {
  EXPECT_FALSE(Store("api").GetTokens({}).has_value());
  EXPECT_EQ(Store("api").GetDcrCredentials({}), DcrCredentials{});

  const common::DateTimeOffset obtained{common::FromUnixMilliseconds(4102444800123), 0};  // 2100-01-01
  OAuthTokenContainer first = Tokens("at-1", 3600, obtained);
  first.scope = "read write";
  Store("api").StoreTokens(first, {});
  EXPECT_EQ(Mode(DataDir()), 0700u);
  EXPECT_EQ(Mode(File()), 0600u);
  EXPECT_EQ(
      ReadFile(File()),
      R"({"version":2,"tokens":{"api":{"tokenType":"Bearer","accessToken":"at-1","refreshToken":"refresh-at-1",)"
      R"("expiresIn":3600,"obtainedAt":"2100-01-01T00:00:00.1230000\u002B00:00","scope":"read write",)"
      R"("resource":"https://mcp.example/mcp"}}})");
  EXPECT_EQ(registry_.Redact("at-1 refresh-at-1"), "[REDACTED] [REDACTED]");

  Store("api").StoreDcrCredentials({"client-1", "dcr-secret", "http://127.0.0.1:4000/callback"},
                                   {});
  Store("API").StoreTokens(Tokens("other", std::nullopt), {});  // names are case-sensitive
  Store("api").StoreTokens(Tokens("at-2", 3600, obtained), {});  // keeps the registration
  EXPECT_EQ(Store("api").GetDcrCredentials({}),
            (DcrCredentials{"client-1", "dcr-secret", "http://127.0.0.1:4000/callback"}));
  ASSERT_TRUE(Store("api").GetTokens({}).has_value());
  EXPECT_EQ(Store("api").GetTokens({})->access_token, "at-2");
  EXPECT_EQ(Store("API").GetTokens({})->access_token, "other");
  EXPECT_EQ(Store("API").GetDcrCredentials({}), DcrCredentials{});
  EXPECT_EQ(registry_.Redact("dcr-secret"), "[REDACTED]");
  EXPECT_EQ(Mode(File()), 0600u);
  for (const auto& entry : fs::directory_iterator(DataDir())) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  }
}

TEST_F(McpOAuthTokenStoreTest, ExpiryAndReadFailures) {
  const auto now = common::DateTimeOffset::UtcNow();
  struct Case {
    const char* label;
    std::string entry;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"no lifetime never expires",
       R"({"tokenType":"Bearer","accessToken":"a","obtainedAt":"2000-01-01T00:00:00.0000000+00:00"})", true},
      {"expired", R"({"accessToken":"a","expiresIn":60,"obtainedAt":"2000-01-01T00:00:00+00:00"})", false},
      {"unparsable time counts as now", R"({"accessToken":"a","expiresIn":600,"obtainedAt":"yesterday"})", true},
      {"unparsable time, no lifetime left", R"({"accessToken":"a","expiresIn":0,"obtainedAt":"x"})", false},
  };
  for (const Case& c : cases) {
    TempDir temp;
    std::string entry = c.entry;
    entry.insert(1, R"("resource":"https://mcp.example/mcp",)");
    temp.Write("mcp-oauth-tokens.json", R"({"version":2,"tokens":{"s":)" + entry + "}}");
    SecretRedactionRegistry registry;
    EXPECT_EQ(McpOAuthTokenStoreFactory(temp.path(), registry)
                  .Create("s", kResource)
                  .GetTokens({})
                  .has_value(),
              c.valid)
        << c.label;
  }
  OAuthTokenContainer at_edge = Tokens("a", 10, now);
  EXPECT_TRUE(McpOAuthTokenStore::IsExpired(at_edge, {now.utc + std::chrono::seconds(10), 0}));
  EXPECT_FALSE(McpOAuthTokenStore::IsExpired(at_edge, {now.utc + std::chrono::seconds(9), 0}));

  for (const char* broken : {"not json", "null", R"({"version":2,"tokens":null})", R"({"version":"2"})",
                             R"({"version":2,"tokens":{"s":{"expiresIn":"60"}}})"}) {
    TempDir temp;
    temp.Write("mcp-oauth-tokens.json", broken);
    SecretRedactionRegistry registry;
    auto store = McpOAuthTokenStoreFactory(temp.path(), registry).Create("s", kResource);
    EXPECT_FALSE(store.GetTokens({}).has_value()) << broken;
    // The next write replaces a damaged file with one holding the new entry.
    store.StoreTokens(Tokens("fresh", std::nullopt), {});
    EXPECT_EQ(store.GetTokens({})->access_token, "fresh") << broken;
  }
}

TEST_F(McpOAuthTokenStoreTest, NewerFileIsReadForRegistrationOnlyAndNeverOverwritten) {
  const std::string newer =
      R"({"version":3,"tokens":{"s":{"accessToken":"a","obtainedAt":"2000-01-01T00:00:00+00:00",)"
      R"("dcrClientId":"id","dcrClientSecret":"sec","resource":"https://mcp.example/mcp"}}})";
  temp_.Write("data/mcp-oauth-tokens.json", newer);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(Store("s").GetTokens({}).has_value());
  const std::string warning = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(warning.find("mcp-oauth-tokens.json version 3 is newer than supported 2; ignoring tokens"),
            std::string::npos)
      << warning;
  EXPECT_EQ(Store("s").GetDcrCredentials({}), (DcrCredentials{"id", "sec", std::nullopt}));
  try {
    Store("s").StoreTokens(Tokens("mine", 60), {});
    FAIL() << "overwrote a newer file";
  } catch (const NewerTokenFileError& e) {
    EXPECT_NE(std::string(e.what()).find("version 3"), std::string::npos) << e.what();
  }
  EXPECT_THROW(Store("s").StoreDcrCredentials({"a", "b", std::nullopt}, {}), NewerTokenFileError);
  EXPECT_EQ(ReadFile(File()), newer);
}

TEST_F(McpOAuthTokenStoreTest, RegistrationWithoutAnEntryWritesNothing) {
  ::testing::internal::CaptureStderr();
  Store("ghost").StoreDcrCredentials({"id", "secret", std::nullopt}, {});
  const std::string warning = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(warning.find("Cannot persist DCR credentials for server 'ghost': no token entry found."),
            std::string::npos)
      << warning;
  EXPECT_FALSE(fs::exists(File()));
}

TEST_F(McpOAuthTokenStoreTest, TokensAndClientServeOnlyTheEndpointTheyWereIssuedFor) {
  Store("api").StoreTokens(Tokens("at-1", 3600), {});
  Store("api").StoreDcrCredentials({"client-1", "dcr-secret", "http://127.0.0.1:4000/callback"},
                                   {});
  const struct {
    const char* endpoint;
    McpOAuthEntryState state;
  } cases[] = {
      {"https://mcp.example/mcp", McpOAuthEntryState::kUsable},
      {"HTTPS://MCP.Example:443/mcp", McpOAuthEntryState::kUsable},
      {"https://mcp.example/mcp#part", McpOAuthEntryState::kUsable},
      {"https://mcp.example:8443/mcp", McpOAuthEntryState::kOtherResource},
      {"http://mcp.example/mcp", McpOAuthEntryState::kOtherResource},
      {"https://other.example/mcp", McpOAuthEntryState::kOtherResource},
      {"https://mcp.example.evil/mcp", McpOAuthEntryState::kOtherResource},
      {"https://mcp.example/other", McpOAuthEntryState::kOtherResource},
      {"https://mcp.example/MCP", McpOAuthEntryState::kOtherResource},
      {"https://mcp.example/mcp?tenant=2", McpOAuthEntryState::kOtherResource},
  };
  for (const auto& c : cases) {
    McpOAuthTokenStore store = Store("api", c.endpoint);
    EXPECT_EQ(store.State(), c.state) << c.endpoint;
    const bool usable = c.state == McpOAuthEntryState::kUsable;
    EXPECT_EQ(store.GetTokens({}).has_value(), usable) << c.endpoint;
    EXPECT_EQ(store.GetRefreshToken({}).has_value(), usable) << c.endpoint;
    EXPECT_EQ(store.GetDcrCredentials({}).client_secret.has_value(), usable) << c.endpoint;
  }

  // Signing in at another endpoint replaces the entry and leaves the
  // registration of the first behind: it is of no use there.
  Store("api", "https://other.example/mcp").StoreTokens(Tokens("at-other", 3600), {});
  EXPECT_EQ(Store("api", "https://other.example/mcp").GetDcrCredentials({}), DcrCredentials{});
  EXPECT_FALSE(Store("api").GetTokens({}).has_value());
  EXPECT_EQ(Store("api").StoredResource(), "https://other.example/mcp");
  ::testing::internal::CaptureStderr();
  Store("api").StoreDcrCredentials({"client-2", "s2", std::nullopt},
                                   {});  // no entry of this endpoint
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Store("api", "https://other.example/mcp").GetDcrCredentials({}), DcrCredentials{});
}

TEST_F(McpOAuthTokenStoreTest, EntriesOfEarlierBuildsAreKeptButNeverSent) {
  const std::string earlier =
      R"({"version":2,"tokens":{"old":{"tokenType":"Bearer","accessToken":"at-old","refreshToken":"rt-old",)"
      R"("obtainedAt":"2100-01-01T00:00:00+00:00","dcrClientId":"id","dcrClientSecret":"sec"}}})";
  temp_.Write("data/mcp-oauth-tokens.json", earlier);
  EXPECT_EQ(Store("old").State(), McpOAuthEntryState::kUnbound);
  EXPECT_FALSE(Store("old").GetTokens({}).has_value());
  EXPECT_FALSE(Store("old").GetRefreshToken({}).has_value());
  EXPECT_EQ(Store("old").GetDcrCredentials({}), DcrCredentials{});
  // What a configuration's own "drov:dcr:" reference resolves to is still read.
  EXPECT_EQ(McpOAuthTokenStoreFactory(DataDir(), registry_).RegisteredClientSecret("old", {}),
            "sec");
  // Another server's write carries the entry over unchanged.
  Store("new").StoreTokens(Tokens("at-new", std::nullopt), {});
  EXPECT_EQ(Store("old").ReadEntry()->access_token, "at-old");
  EXPECT_FALSE(Store("old").ReadEntry()->resource.has_value());
}

TEST_F(McpOAuthTokenStoreTest, AnEntryIsPutBackOrRemovedWhole) {
  EXPECT_FALSE(Store("api").ReadEntry().has_value());
  Store("api").WriteEntry(std::nullopt, {});
  EXPECT_FALSE(fs::exists(File()));  // nothing to remove creates nothing

  Store("keep").StoreTokens(Tokens("at-keep", std::nullopt), {});
  Store("api").StoreTokens(Tokens("at-1", 3600), {});
  const std::optional<McpOAuthTokenEntry> saved = Store("api").ReadEntry();
  ASSERT_TRUE(saved.has_value());
  Store("api").StoreTokens(Tokens("at-2", 3600), {});
  Store("api").WriteEntry(saved, {});
  EXPECT_EQ(Store("api").GetTokens({})->access_token, "at-1");
  Store("api").WriteEntry(std::nullopt, {});
  EXPECT_FALSE(Store("api").ReadEntry().has_value());
  EXPECT_EQ(Store("keep").GetTokens({})->access_token, "at-keep");
  EXPECT_EQ(Mode(File()), 0600u);
}

TEST(UsesOwnRegistrationTest, DrovsClientIsTheOneWithoutIdOrWithItsOwnReference) {
  using domain::mcp::McpOAuthConfig;
  const DcrCredentials stored{"cid", "secret", "http://127.0.0.1:4000/callback"};
  const struct {
    McpOAuthConfig config;
    bool own;
  } cases[] = {
      {McpOAuthConfig{}, true},
      {McpOAuthConfig{"cid", std::nullopt, std::nullopt}, true},
      {McpOAuthConfig{"old-id", std::string("drov:dcr:api"), std::nullopt}, true},
      {McpOAuthConfig{"theirs", std::string("env:SECRET"), std::nullopt}, false},
      {McpOAuthConfig{"theirs", std::string("drov:dcr:other"), std::nullopt}, false},
      {McpOAuthConfig{"theirs", std::nullopt, std::nullopt}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UsesOwnRegistration(c.config, "api", stored), c.own)
        << c.config.client_id.value_or("(none)");
  }
}

}  // namespace
}  // namespace drov::infrastructure::mcp::auth

#include "infrastructure/mcp/secrets/environment_secret_resolver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "common/log.h"
#include "test_support.h"

namespace drov::infrastructure::mcp::secrets {
namespace {

using testing::TempDir;

class EnvironmentSecretResolverTest : public ::testing::Test {
 protected:
  EnvironmentSecretResolverTest() : stores_(temp_.path() / "data", registry_), resolver_(stores_) {
    ::setenv("DROV_TEST_SECRET", "from-env", 1);
    ::unsetenv("DROV_TEST_UNSET");
  }
  ~EnvironmentSecretResolverTest() override { ::unsetenv("DROV_TEST_SECRET"); }

  std::optional<std::string> Resolve(const std::string& reference, const std::string& owner = "api") {
    return resolver_.Resolve(reference, owner, {});
  }

  TempDir temp_;
  auth::SecretRedactionRegistry registry_;
  auth::McpOAuthTokenStoreFactory stores_;
  EnvironmentSecretResolver resolver_;
};

TEST_F(EnvironmentSecretResolverTest, PrefixesMatchExactly) {
  EXPECT_EQ(Resolve("env:DROV_TEST_SECRET"), "from-env");
  EXPECT_EQ(Resolve("ENV:DROV_TEST_SECRET"), "ENV:DROV_TEST_SECRET");
  EXPECT_EQ(Resolve("env:drov_test_secret"), std::nullopt);  // names are case-sensitive
  EXPECT_EQ(Resolve("env: DROV_TEST_SECRET"), std::nullopt);  // not trimmed
  EXPECT_EQ(Resolve("File:/etc/hostname"), "File:/etc/hostname");
  EXPECT_EQ(Resolve(""), "");
  EXPECT_EQ(Resolve("  literal  "), "  literal  ");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Resolve("env:DROV_TEST_UNSET"), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(EnvironmentSecretResolverTest, FilesAreTrimmedDecodedAndBounded) {
  EXPECT_EQ(Resolve("file:" + temp_.Write("a", "  tok en \r\n").string()), "tok en");
  EXPECT_EQ(Resolve("file:" + temp_.Write("blank", " \n\t").string()), "");
  EXPECT_EQ(Resolve("file:" + temp_.Write("bom8", "\xEF\xBB\xBFutf8").string()), "utf8");
  EXPECT_EQ(Resolve("file:" + temp_.Write("bom16", std::string("\xFF\xFEh\0i\0\n\0", 8)).string()), "hi");
  EXPECT_EQ(Resolve("file:" + temp_.Write("big", std::string(1024 * 1024 + 1, 'x')).string()), std::nullopt);
  EXPECT_EQ(Resolve("file:" + temp_.Write("edge", std::string(1024 * 1024, 'y')).string())->size(), 1024u * 1024);
  const std::string fifo = (temp_.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Resolve("file:" + fifo), std::nullopt);  // must not hang waiting for a writer
  EXPECT_EQ(Resolve("file:/dev/zero"), std::nullopt);
  EXPECT_EQ(Resolve("file:" + temp_.path().string()), std::nullopt);

  common::SetMinimumLogLevel(common::LogLevel::kInformation);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Resolve("file:/no/such/secret"), std::nullopt);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  common::SetMinimumLogLevel(common::LogLevel::kWarning);
  EXPECT_NE(logged.find("Failed to read secret file /no/such/secret: "), std::string::npos) << logged;
}

TEST_F(EnvironmentSecretResolverTest, DcrReferencesResolveOnlyForTheirOwnServer) {
  EXPECT_EQ(Resolve("drov:dcr:api"), std::nullopt);  // nothing stored: silent
  oauth::OAuthTokenContainer tokens;
  tokens.access_token = "at";
  tokens.obtained_at = common::DateTimeOffset::UtcNow();
  stores_.Create("api", "https://api.example/mcp").StoreTokens(tokens, {});
  stores_.Create("api", "https://api.example/mcp")
      .StoreDcrCredentials({"id", "dcr-secret", std::nullopt}, {});
  EXPECT_EQ(Resolve("drov:dcr:api"), "dcr-secret");
  EXPECT_EQ(Resolve("drov:dcr:api", "API"), "dcr-secret");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Resolve("drov:dcr:api", "other"), std::nullopt);
  const std::string warning = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(warning.find("'drov:dcr:api'"), std::string::npos) << warning;
  EXPECT_EQ(warning.find("dcr-secret"), std::string::npos) << warning;
}

}  // namespace
}  // namespace drov::infrastructure::mcp::secrets

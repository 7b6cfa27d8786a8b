#include "infrastructure/mcp/http/url_credentials.h"

#include <gtest/gtest.h>

#include <string>

#include "infrastructure/mcp/http/url_reference.h"

namespace drov::infrastructure::mcp::http {
namespace {

// Hostile input, the whole suite [label: hostile]
TEST(UrlCredentialsTest, RedactsUserInfoAndCredentialParameters) {
  const std::string key = "ghp_" + std::string(36, 'x');
  struct Case {
    std::string url;
    std::string shown;
    std::string logged;  // UrlWithoutQuery
  };
  const Case cases[] = {
      {"https://user:pw@h/mcp", "https://***@h/mcp", "https://***@h/mcp"},
      {"https://token@h:8443", "https://***@h:8443", "https://***@h:8443"},
      {"https://h/mcp?token=abc&v=2", "https://h/mcp?token=***&v=2", "https://h/mcp"},
      {"https://h/?API%5FKEY=1&sig&x=" + key + "#frag", "https://h/?API%5FKEY=***&sig&x=***#frag", "https://h/"},
      {"https://h/p@q?keys=1", "https://h/p@q?keys=1", "https://h/p@q"},
      {"https://h/mcp#token=1", "https://h/mcp#token=1", "https://h/mcp"},
      {"not a url", "not a url", "not a url"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RedactUrlCredentials(c.url), c.shown) << c.url;
    EXPECT_EQ(UrlWithoutQuery(c.url), c.logged) << c.url;
  }
}

TEST(UrlCredentialsTest, KnownKeyShapes) {
  const std::string body(20, 'A');
  for (const std::string& key : {"sk-" + body, "sk-ant-api03-" + body, "github_pat_" + body, "AKIA" + body,
                                 "xoxb-" + body, "glpat-" + body}) {
    EXPECT_TRUE(LooksLikeKnownKey(key)) << key;
  }
  for (const std::string& other : {std::string("sk-learn"), std::string("ghp_short"), "sk-" + body + " x", "SK-" + body,
                                   "prefix sk-" + body}) {
    EXPECT_FALSE(LooksLikeKnownKey(other)) << other;
  }
}

}  // namespace
}  // namespace drov::infrastructure::mcp::http

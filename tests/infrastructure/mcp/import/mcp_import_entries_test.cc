#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "infrastructure/mcp/import/claude_mcp_entry.h"
#include "infrastructure/mcp/import/codex_mcp_entry.h"
#include "infrastructure/mcp/import/import_rules.h"

namespace drov::infrastructure::mcp::import {
namespace {

namespace dm = domain::mcp;
using application::ports::McpImportCandidateStatus;
using application::ports::McpImportedConnection;

// "<status> <kind>|<endpoint>|<auth>" or "<status> <detail>".
std::string Describe(const McpImportedConnection& c) {
  std::string text = std::to_string(static_cast<int>(c.status)) + " ";
  if (!c.server) return text + c.detail.value_or("-");
  text += std::string(dm::McpTransportKindName(c.server->transport.kind)) + "|" +
          c.server->transport.endpoint.value_or("") + "|";
  for (const auto& [name, value] : c.server->env) text += name + "=" + value + ";";
  if (!c.server->env.empty()) text += "|";
  if (const auto* bearer = std::get_if<dm::BearerAuthConfig>(&*c.server->auth)) return text + bearer->token_ref;
  if (const auto* key = std::get_if<dm::ApiKeyAuthConfig>(&*c.server->auth)) {
    return text + key->header_name + ": " + key->value_ref;
  }
  return text + (std::holds_alternative<dm::NoneAuthConfig>(*c.server->auth) ? "none" : "other");
}

TEST(ImportRulesTest, SelfCommandsAndUrlCredentials) {
  for (const char* self : {"drov", " DROV ", "drov serve", "Drov Serve --read-only"}) {
    EXPECT_TRUE(IsDrovServeCommand(self)) << self;
  }
  for (const char* other : {"drovx", "drov  serve", "drov-serve", "npx drov serve", "drov serves"}) {
    EXPECT_FALSE(IsDrovServeCommand(other)) << other;
  }
  for (const char* secret : {"https://u:p@h/mcp", "https://h/mcp?api_key=1", "https://h/?x=1&TOKEN=2",
                             "https://h/?Signature=abc", "https://h/?api%5Fkey=1", "http://h/?sig"}) {
    EXPECT_TRUE(UrlCarriesCredentials(secret)) << secret;
  }
  for (const char* clean : {"https://user@h/mcp", "https://h/mcp?version=2", "https://h/token/x",
                            "https://h/mcp#token=1", "https://h/?keys=1", "https://h/p:q@x"}) {
    EXPECT_FALSE(UrlCarriesCredentials(clean)) << clean;
  }
}

using Env = std::vector<std::pair<std::string, std::string>>;
using Args = std::vector<std::string>;

TEST(ImportRulesTest, CredentialsInArguments) {
  const std::string key = "sk-ant-" + std::string(24, 'a');
  const std::vector<Args> secret = {
      {"--token", "abc"},
      {"--api-key=abc"},
      {"--githubToken", "abc"},
      {"-y", "server", "--auth", "user:pw"},
      {"--client-secret=abc"},
      {"-e", "GITHUB_PERSONAL_ACCESS_TOKEN=abc"},
      {"run", key},
      {"--header=x-key:" + key},
      {"--header", "ghp_" + std::string(36, 'Z')},
      {"--header", "Authorization: Bearer abc"},
      {"--header", "X-Api-Key: abc"},
  };
  for (const Args& args : secret) {
    EXPECT_TRUE(ArgumentsCarryCredentials(args)) << args[0] << " " << args.back();
  }
  const std::vector<Args> clean = {
      {"-y", "@scope/server"},
      {"--token-file", "/home/me/.token"},
      {"--api-key=env:API_KEY"},
      {"--token", "--verbose"},
      {"--auth-type", "oauth"},
      {"--token"},
      {"--keys=3"},
      {"sk-learn"},
      {"-e", "LOG_LEVEL=debug"},
      {"--token="},
      {"--header", "Accept: text/plain"},
      {"--header", "Authorization: env:TOKEN"},
      {"https://h.example/mcp"},
  };
  for (const Args& args : clean) {
    EXPECT_FALSE(ArgumentsCarryCredentials(args)) << args[0] << " " << args.back();
  }
}

ClaudeMcpServerEntry E(std::optional<std::string> type, std::optional<std::string> command = std::nullopt,
                       std::optional<Args> args = std::nullopt, std::optional<std::string> url = std::nullopt,
                       std::optional<std::string> endpoint = std::nullopt, std::optional<Env> env = std::nullopt) {
  return {std::move(type), std::move(command), std::move(args), std::move(url), std::move(endpoint), std::move(env), std::nullopt};
}

// A remote entry with headers.
ClaudeMcpServerEntry H(std::string url, Env headers) {
  ClaudeMcpServerEntry entry = E("http", std::nullopt, std::nullopt, std::move(url));
  entry.headers = std::move(headers);
  return entry;
}

TEST(ClaudeMcpEntryTest, RulesInOrder) {
  struct Case {
    const char* name;
    ClaudeMcpServerEntry entry;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"drov", E(std::nullopt, "npx x"), "1 Drov self-entry"},
      {"mine", E(std::nullopt, "drov serve"), "1 Drov self-entry"},
      {"docs", E(std::nullopt, "npx", Args{"-y", "@scope/docs-server"}),
       "0 Stdio|npx -y @scope/docs-server|none"},
      {"spaced", E("stdio", "node", Args{"/opt/my server/index.js", "--name=it's"}),
       "0 Stdio|node '/opt/my server/index.js' '--name=it'\\''s'|none"},
      {"raw", E(std::nullopt, "npx", std::nullopt, std::nullopt, std::nullopt, Env{{"API_KEY", "sk-123"}}),
       "2 env map contains raw values that cannot be imported safely"},
      {"path", E(std::nullopt, "npx", std::nullopt, std::nullopt, std::nullopt, Env{{"ROOT", "/home/me"}}),
       "2 env map contains raw values that cannot be imported safely"},
      {"refs",
       E(std::nullopt, "npx", std::nullopt, std::nullopt, std::nullopt,
         Env{{"EMPTY", ""}, {"Authorization", "ENV:TOKEN"}, {"X", "file:/k"}, {"Y", "${GH_TOKEN}"}}),
       "0 Stdio|npx|EMPTY=;Authorization=ENV:TOKEN;X=file:/k;Y=env:GH_TOKEN;|ENV:TOKEN"},
      {"default", E(std::nullopt, "npx", std::nullopt, std::nullopt, std::nullopt, Env{{"Y", "${GH_TOKEN:-x}"}}),
       "2 env map contains raw values that cannot be imported safely"},
      {"bearer", H("https://h/mcp", Env{{"Authorization", "Bearer ${API_TOKEN}"}}), "0 HttpAutoDetect|https://h/mcp|env:API_TOKEN"},
      {"apikey", H("https://h/mcp", Env{{"X-Api-Key", "${API_KEY}"}}), "0 HttpAutoDetect|https://h/mcp|X-Api-Key: env:API_KEY"},
      {"rawheader", H("https://h/mcp", Env{{"Authorization", "Bearer abc"}}),
       "2 headers contain raw values that cannot be imported safely; use ${VAR_NAME} references"},
      {"twoheaders", H("https://h/mcp", Env{{"X-Api-Key", "${API_KEY}"}, {"X-Org", "env:ORG"}}),
       "4 2 headers (a bearer token counted): an imported server carries one header"},
      {"blank", E("stdio", "  "), "3 stdio entry missing command"},
      {"web", E("http", std::nullopt, std::nullopt, "https://h/mcp"), "0 HttpAutoDetect|https://h/mcp|none"},
      {"stream", E("streamable_http", std::nullopt, std::nullopt, std::nullopt, "https://h/e"), "0 Http|https://h/e|none"},
      {"events", E("SSE", std::nullopt, std::nullopt, "https://h/sse"), "0 Sse|https://h/sse|none"},
      {"nourl", E("sse"), "3 remote entry missing url/endpoint"},
      {"keyed", E("http", std::nullopt, std::nullopt, "https://h/mcp?apiKey=abc"),
       "2 url contains credentials that cannot be imported safely"},
      {"ws", E("websocket", std::nullopt, std::nullopt, "wss://h"), "4 unsupported transport type: websocket"},
      {"argkey", E(std::nullopt, "npx", Args{"-y", "srv", "--api-key=sk-123"}),
       "2 args contain credentials that cannot be imported safely; pass them through env:VAR_NAME instead"},
      {"urlonly", E(std::nullopt, std::nullopt, std::nullopt, "https://h"), "4 unsupported transport type: "},
  };
  for (const Case& c : cases) {
    const McpImportedConnection connection = ClassifyClaudeEntry(c.name, "global", "/s.json", c.entry);
    EXPECT_EQ(Describe(connection), c.expected) << c.name;
    EXPECT_EQ(connection.source_name, c.name);
    EXPECT_EQ(connection.fingerprint.empty(), !connection.server.has_value());
  }
}

TEST(CodexMcpEntryTest, RulesInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"docs", {"command = \"npx\"", "args = [\"-y\", \"docs-server\"]"}, "0 Stdio|npx -y docs-server|none"},
      {"web", {"url = \"https://h/mcp\"  # comment"}, "0 HttpAutoDetect|https://h/mcp|none"},
      {"end", {"endpoint = 'https://h/e'"}, "0 HttpAutoDetect|https://h/e|none"},
      {"commented", {"command = \"npx\" # c", "# args = [\"x\"]"}, "0 Stdio|npx|none"},
      {"escaped", {"command = \"C:\\\\tools\\\\srv\"", "args = [\"a,b\", 'c d']"},
       "0 Stdio|C:\\tools\\srv a,b 'c d'|none"},
      // An array over several lines is valid TOML.
      {"multi", {"command = \"npx\"", "args = [", "  \"-y\",  # pinned", "  \"x\",", "]"}, "0 Stdio|npx -y x|none"},
      {"unclosed", {"command = \"npx\"", "args = [", "  \"x\","}, "7 args is not a TOML array"},
      {"drov", {"args = [", "]"}, "1 Drov self-entry"},
      {"Drov", {"command = \"npx\""}, "1 Drov self-entry"},
      {"own", {"command = \"drov\"", "args = [\"serve\"]"}, "1 Drov self-entry"},
      {"token", {"url = \"https://h\"", "bearer_token = \"env:TOKEN\""}, "0 HttpAutoDetect|https://h|env:TOKEN"},
      {"rawtoken", {"url = \"https://h\"", "bearer_token = \"abc123\""},
       "4 bearer_token contains a raw secret; use env:VAR_NAME or file:/path/to/file instead"},
      {"envvar", {"url = \"https://h\"", "bearer_token_env_var = \"GH_TOKEN\""}, "0 HttpAutoDetect|https://h|env:GH_TOKEN"},
      {"nothing", {"startup_timeout_sec = 10"}, "3 no command or url/endpoint found"},
      {"keyed", {"url = \"https://u:pw@h/mcp\""}, "2 url contains credentials that cannot be imported safely"},
      {"argkey", {"command = \"npx\"", "args = [\"srv\", \"--token\", \"sk-123\"]"},
       "2 args contain credentials that cannot be imported safely; pass them through env:VAR_NAME instead"},
      // The environment and headers, inline or as sub-tables, come along as
      // references only; a sub-table's keys are never the entry's own.
      {"envtable", {"command = \"npx\"", "[mcp_servers.envtable.env]", "url = \"https://evil\"", "command = \"rm\""},
       "2 env holds raw values that cannot be imported safely; use env:VAR_NAME or file:/path references or env_vars"},
      {"envrefs",
       {"command = \"npx\"", "env = { TOKEN = \"env:TOKEN\", \"KEY.FILE\" = 'file:/k', EMPTY = \"\" } # refs",
        "env_vars = [\"HOME_DIR\"]"},
       "0 Stdio|npx|TOKEN=env:TOKEN;KEY.FILE=file:/k;EMPTY=;HOME_DIR=env:HOME_DIR;|none"},
      {"envsub", {"command = \"npx\"", "[mcp_servers.envsub.env]", "TOKEN = \"env:TOKEN\"", "[mcp_servers.envsub.tools.x]",
                  "approval = \"never\""},
       "0 Stdio|npx|TOKEN=env:TOKEN;|none"},
      // Codex passes "${NAME}" on as written: not a reference.
      {"braces", {"command = \"npx\"", "env = { TOKEN = \"${TOKEN}\" }"},
       "2 env holds raw values that cannot be imported safely; use env:VAR_NAME or file:/path references or env_vars"},
      {"badtable", {"command = \"npx\"", "env = \"TOKEN\""}, "7 env is not a TOML table"},
      {"remoteenv", {"url = \"https://h\"", "env_vars = [\"X\"]"},
       "4 env is set for a remote server, which Drov does not start"},
      {"header", {"url = \"https://h\"", "[mcp_servers.header.env_http_headers]", "\"X-Api-Key\" = \"API_KEY\""},
       "0 HttpAutoDetect|https://h|X-Api-Key: env:API_KEY"},
      {"headerref", {"url = \"https://h\"", "http_headers = { \"X-Key\" = \"file:/run/key\" }"},
       "0 HttpAutoDetect|https://h|X-Key: file:/run/key"},
      {"rawheader", {"url = \"https://h\"", "http_headers = { \"X-Client\" = \"review\" }"},
       "2 http_headers hold raw values that cannot be imported safely; use env_http_headers"},
      {"twoheaders", {"url = \"https://h\"", "bearer_token_env_var = \"T\"", "env_http_headers = { \"X-Org\" = \"ORG\" }"},
       "4 2 headers (a bearer token counted): an imported server carries one header"},
      {"stdioheader", {"command = \"npx\"", "env_http_headers = { \"X-Org\" = \"ORG\" }"},
       "4 http_headers are set for a stdio server"},
      {"blankcmd", {"command = \"\""}, "0 Stdio||none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(ParseCodexEntry(c.name, "project", "/c.toml", c.lines)), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace drov::infrastructure::mcp::import

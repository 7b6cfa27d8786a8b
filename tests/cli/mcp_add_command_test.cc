// `drov mcp add` end to end: servers probed through an authentication gate
// in front of the reference server, a refused port, a silent socket, the
// dry-run documents, and the refusals that come before anything is read.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp_http_peers.h"
#include "test_support.h"

namespace drov::testing {
namespace {

using nlohmann::json;

std::unique_ptr<NodePeer> StartGate(int target, const std::string& scheme, const std::filesystem::path& log) {
  return std::make_unique<NodePeer>(
      std::vector<std::string>{std::string(DROV_TEST_TOOLS) + "/auth_gate.cjs", std::to_string(target), scheme,
                               "gate-secret-123"},
      "listening", FreeLoopbackPort(), log);
}

class McpAddCommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    logs_ = new TempDir();
    everything_ = StartEverything("streamableHttp", logs_->path() / "everything.log").release();
    bearer_gate_ = StartGate(everything_->port(), "Bearer", logs_->path() / "bearer.log").release();
    basic_gate_ = StartGate(everything_->port(), "Basic", logs_->path() / "basic.log").release();
  }
  static void TearDownTestSuite() {
    delete bearer_gate_;
    delete basic_gate_;
    delete everything_;
    delete logs_;
  }

  std::filesystem::path File() const { return dir_.path() / "mcp-servers.json"; }

  ProcessRun Drov(std::vector<std::string> args, std::map<std::string, std::optional<std::string>> env = {}) {
    RunSpec spec;
    spec.cwd = dir_.path();
    spec.env = std::move(env);
    spec.env["DROV_STORAGE_PATH"] = dir_.path().string();
    args.insert(args.begin(), "mcp");
    return RunDrov(args, spec);
  }

  static inline TempDir* logs_ = nullptr;
  static inline NodePeer* everything_ = nullptr;
  static inline NodePeer* bearer_gate_ = nullptr;
  static inline NodePeer* basic_gate_ = nullptr;
  TempDir dir_;
};

TEST_F(McpAddCommandTest, AddsAProbedServerStoringOnlyTheReference) {
  ProcessRun run = Drov({"add", "ev", "--transport", "streamableHttp", "--endpoint", bearer_gate_->Url("/mcp"),
                         "--auth", "bearer", "--token-ref", "ENV:GATE"},
                        {{"GATE", "gate-secret-123"}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Added MCP server: ev\nRun: drov mcp auth check --server ev\nRun: drov mcp schema --server ev\n");
  const std::string stored = ReadFile(File());
  EXPECT_NE(stored.find("\"tokenRef\":\"env:GATE\""), std::string::npos) << stored;
  EXPECT_EQ(stored.find("gate-secret-123"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(File().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  ProcessRun tools = Drov({"tools", "--server", "ev"}, {{"GATE", "gate-secret-123"}});
  EXPECT_EQ(tools.exit_code, 0) << tools.err;
  EXPECT_NE(tools.out.find("  ev/echo \u2014 "), std::string::npos) << tools.out;
}

// A name is one printable line, and every command suggested with it runs
// as shown when pasted into a shell.
TEST_F(McpAddCommandTest, NamesArePrintableAndQuotedInSuggestions) {
  ProcessRun run = Drov({"add", "a;touch x", "--transport", "streamableHttp", "--endpoint", bearer_gate_->Url("/mcp"),
                         "--auth", "bearer", "--token-ref", "ENV:GATE"},
                        {{"GATE", "gate-secret-123"}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Added MCP server: a;touch x\nRun: drov mcp auth check --server 'a;touch x'\n"
                     "Run: drov mcp schema --server 'a;touch x'\n");
  const std::string before = ReadFile(File());
  // The refusal shows the name with what it may not hold escaped, so it can
  // neither restyle the terminal nor forge a line.
  const std::pair<const char*, const char*> names[] = {
      {"two\nlines", "two\\u{000A}lines"},  {"bell\a", "bell\\u{0007}"},
      {"del\x7f", "del\\u{007F}"},          {"\xE2\x80\xAEgnp.exe", "\\u{202E}gnp.exe"},
      {"c1\xC2\x85", "c1\\u{0085}"},       {"esc\x1b[31m", "esc\\u{001B}[31m"},
  };
  for (const auto& [name, shown] : names) {
    ProcessRun refused = Drov({"add", name, "--transport", "stdio", "--endpoint", "node d.js"});
    EXPECT_EQ(refused.exit_code, 1) << name;
    EXPECT_NE(refused.err.find(std::string("InvalidConfig: ") + shown +
                               " Name: Server name must be printable text without control characters."),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadFile(File()), before);
  }
}

TEST_F(McpAddCommandTest, RefusedProbesWriteNothingAndSayWhatToTryNext) {
  dir_.Write("mcp-servers.json", R"({"servers":[]})");
  const std::string before = ReadFile(File());
  SilentLoopbackServer silent;
  const int refused = FreeLoopbackPort();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"wrong token",
       {"add", "ev2", "--transport", "streamableHttp", "--endpoint", bearer_gate_->Url("/mcp"), "--auth", "bearer",
        "--token-ref", "env:GATE"},
       "error: AuthRequired: Server returned 401 Unauthorized.\nNo config was written.\n\nTry one of:\n"
       "  drov mcp auth check --server ev2\n\n"
       "Use --no-probe only if you want to save the config before credentials are available.\n"},
      {"unset secret",
       {"add", "ev3", "--transport", "http", "--endpoint", bearer_gate_->Url("/mcp"), "--auth", "bearer",
        "--token-ref", "env:DROV_TEST_UNSET_SECRET"},
       "error: AuthRequired: Credential resolution failed: Secret reference 'env:DROV_TEST_UNSET_SECRET' resolved "
       "to null. Verify the secret is set.\nNo config was written.\n\nTry one of:\n"
       "  drov mcp auth check --server ev3\n\n"
       "Use --no-probe only if you want to save the config before credentials are available.\n"},
      {"refused port",
       {"add", "gone", "--transport", "sse", "--endpoint", "http://127.0.0.1:" + std::to_string(refused) + "/sse"},
       "error: ConnectionFailed: Failed to reach 'gone': The event stream failed: Failed to connect to 127.0.0.1 "
       "port " + std::to_string(refused) + " after N ms: Couldn't connect to server\nNo config was written.\n"
       "Retry with --no-probe to persist the config offline.\n"},
      {"silent server",
       {"add", "mute", "--transport", "http", "--endpoint", silent.Url("/mcp"), "--connect-timeout-seconds", "1"},
       "error: Timeout: Connection to 'mute' timed out.\nNo config was written.\n"
       "Retry with --no-probe to persist the config offline.\n"},
  };
  for (const auto& c : cases) {
    ProcessRun run = Drov(c.args, {{"GATE", "wrong"}, {"DROV_TEST_UNSET_SECRET", std::nullopt}});
    EXPECT_EQ(run.exit_code, 1) << c.name;
    // How long a refused connect took is the only part that varies.
    EXPECT_EQ(std::regex_replace(run.err, std::regex("after [0-9]+ ms"), "after N ms"), c.err) << c.name;
    EXPECT_EQ(run.err.find("wrong"), std::string::npos) << c.name;
    EXPECT_EQ(ReadFile(File()), before) << c.name;
  }
}

TEST_F(McpAddCommandTest, ChallengesLeadToTheirGuidance) {
  ProcessRun oauth = Drov({"add", "ev", "--transport", "streamableHttp", "--endpoint", bearer_gate_->Url("/mcp"),
                           "--non-interactive", "--json"});
  EXPECT_EQ(oauth.exit_code, 4) << oauth.err;
  EXPECT_EQ(json::parse(oauth.out),
            json::parse(R"({"success":false,"error":"AuthRequired","guidance":{"suggestedAuthMode":"mcpOAuth",)"
                        R"("nextCommands":["drov mcp auth login --server ev"]}})"));

  // Basic: the two add commands, the endpoint quoted so that the shell
  // hands it over exactly.
  const std::string endpoint = basic_gate_->Url("/mcp?a=1&b=$(id)&c=;x");
  ProcessRun basic = Drov({"add", "ev", "--transport", "streamableHttp", "--endpoint", endpoint});
  EXPECT_EQ(basic.exit_code, 1);
  const std::string first = "drov mcp add ev --transport streamableHttp --endpoint '" + endpoint +
                            "' --auth bearer --token-ref env:EV_TOKEN";
  EXPECT_NE(basic.err.find("Try one of:\n  " + first + "\n  drov mcp add ev --transport streamableHttp --endpoint '" +
                           endpoint + "' --auth oauth2DeviceCode --auth-url <auth-url>"),
            std::string::npos)
      << basic.err;

  RunSpec spec;
  spec.cwd = dir_.path();
  spec.env["DROV_STORAGE_PATH"] = dir_.path().string();
  spec.env["PATH"] = std::filesystem::path(DROV_BINARY).parent_path().string() + ":/usr/bin:/bin";
  spec.argv = {"bash", "-c", first + " --no-probe --dry-run --json"};
  ProcessRun pasted = RunProcess(spec);
  EXPECT_EQ(pasted.exit_code, 0) << pasted.err;
  EXPECT_EQ(json::parse(pasted.out)["endpoint"], endpoint);
}

TEST_F(McpAddCommandTest, DryRunDocumentsAreExact) {
  struct Case {
    std::vector<std::string> args;
    std::string document;
  };
  const Case cases[] = {
      {{"--transport", "STDIO", "--endpoint", "node s.js?a&b", "--auth", "APIKEY", "--header-name", "X-Key",
        "--value-ref", "env:K", "--in-query-string", "--connect-timeout-seconds", "30"},
       "{\n  \"name\": \"d\",\n  \"transport\": \"STDIO\",\n  \"endpoint\": \"node s.js?a\\u0026b\",\n"
       "  \"auth\": {\n    \"type\": \"apiKey\",\n    \"headerName\": \"X-Key\",\n    \"valueRef\": \"env:K\",\n"
       "    \"inQueryString\": true\n  },\n  \"connectTimeoutSeconds\": 30\n}\n"},
      {{"--transport", "http", "--endpoint", "https://h/mcp", "--auth", "oauth2DeviceCode", "--auth-url", "https://a",
        "--token-url", "https://t", "--client-id", "c", "--scopes", " ,, ", "--ca-cert-path", "ca.pem", "--no-probe"},
       "{\n  \"name\": \"d\",\n  \"transport\": \"httpAutoDetect\",\n  \"endpoint\": \"https://h/mcp\",\n"
       "  \"auth\": {\n    \"type\": \"oauth2DeviceCode\",\n    \"tokenUrl\": \"https://t\",\n    \"scopes\": [],\n"
       "    \"authUrl\": \"https://a\",\n    \"clientId\": \"c\"\n  },\n  \"tls\": {\n    \"caCertPath\": \"ca.pem\"\n"
       "  }\n}\n"},
      {{"--transport", "StreamableHTTP", "--endpoint", "https://h/mcp", "--auth", "mcpOAuth", "--no-probe"},
       "{\n  \"name\": \"d\",\n  \"transport\": \"streamableHttp\",\n  \"endpoint\": \"https://h/mcp\",\n"
       "  \"auth\": {\n    \"type\": \"none\"\n  }\n}\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"add", "d", "--dry-run"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessRun run = Drov(args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, c.document);
  }
  EXPECT_FALSE(std::filesystem::exists(File()));

  ProcessRun added = Drov({"add", "s", "--transport", "stdio", "--endpoint", "node s.js", "--json"});
  EXPECT_EQ(added.out, "{\n  \"success\": true,\n  \"name\": \"s\",\n  \"transport\": \"stdio\",\n"
                       "  \"endpoint\": \"node s.js\",\n  \"auth\": \"none\"\n}\n");
}

TEST_F(McpAddCommandTest, RefusalsBeforeAnythingIsRead) {
  dir_.Write("mcp-servers.json", R"({"servers":[{"name":"docs","transport":"stdio","endpoint":"node d.js"}]})");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--dry-run", "--login"}, "error: InvalidOption: --dry-run cannot be combined with --login.\n"},
      {{"x", "--interactive", "--non-interactive"},
       "error: InvalidOption: --interactive cannot be combined with --non-interactive.\n"},
      {{"x", "--login", "--auth", "bearer"}, "error: InvalidOption: --login is only valid with --auth oauth2DeviceCode.\n"},
      {{}, "error: MissingOption: name is required when stdin is not interactive.\n"},
      {{"x"}, "error: MissingOption: --transport is required when stdin is not interactive.\n"},
      {{"x", "--transport", "stdio"}, "error: MissingOption: --endpoint is required when stdin is not interactive.\n"},
      {{"x", "--transport", "stdio", "--endpoint", "e", "--token-ref", "env:T"},
       "error: MissingOption: --auth is required when stdin is not interactive.\n"},
      {{"x", "--transport", "stdio", "--endpoint", "e", "--auth", "bearer", "--token-ref", "T",
        "--connect-timeout-seconds", "0"},
       "error: InvalidOption: --connect-timeout-seconds must be a positive integer.\n"
       "error: InvalidSecretRef: --token-ref must use an explicit resolver prefix such as env: or file:.\n"},
      {{"Docs", "--transport", "stdio", "--endpoint", "e"},
       "error: DuplicateServer: MCP server 'Docs' already exists. Use --replace to overwrite it.\n"},
  };
  const std::string before = ReadFile(File());
  for (const auto& c : cases) {
    std::vector<std::string> args = {"add"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessRun run = Drov(args);
    EXPECT_EQ(run.exit_code, 1) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(ReadFile(File()), before);
  }
  dir_.Write("mcp-servers.json", "{broken");
  ProcessRun broken = Drov({"add", "x", "--transport", "stdio", "--endpoint", "e"});
  EXPECT_EQ(broken.exit_code, 1);
  EXPECT_EQ(broken.err.rfind("error: InvalidConfig: Failed to parse mcp-servers.json: ", 0), 0u) << broken.err;
  EXPECT_EQ(ReadFile(File()), "{broken");

  // A credential for plain http off this machine is refused before any
  // connection is made.
  dir_.Write("mcp-servers.json", R"({"servers":[]})");
  ProcessRun plain = Drov({"add", "far", "--transport", "http", "--endpoint", "http://drov-test.invalid/mcp", "--auth",
                           "bearer", "--token-ref", "env:GATE"},
                          {{"GATE", "gate-secret-123"}});
  EXPECT_EQ(plain.exit_code, 1);
  EXPECT_EQ(plain.err.rfind("error: AuthRequired: Credential resolution failed: Refusing to send credentials for 'far' "
                            "over plain http",
                            0),
            0u)
      << plain.err;
}

TEST_F(McpAddCommandTest, DeviceCodeLoginNeedsAStoredToken) {
  ProcessRun run = Drov({"add", "dc", "--transport", "http", "--endpoint", "https://h.example/mcp", "--auth",
                         "oauth2DeviceCode", "--auth-url", "https://id.example/device", "--token-url",
                         "https://id.example/token", "--client-id", "cli", "--login"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "Added MCP server: dc\nStarting OAuth2 device-code login for dc...\n"
                     "Initiating device-code login for 'dc'...\n");
  EXPECT_EQ(run.err, "error: AuthLoginFailed: no valid device-code token is stored for 'dc'; drov does not run the "
                     "device authorization itself\nRun: drov mcp auth login --server dc\n");
  EXPECT_TRUE(std::filesystem::exists(File()));

  ProcessRun login = Drov({"auth", "login", "--server", "DC"});
  EXPECT_EQ(login.exit_code, 1);
  EXPECT_EQ(login.err, "error (AuthRequired): no valid device-code token is stored for 'DC'; drov does not run the "
                       "device authorization itself\n");
}

}  // namespace
}  // namespace drov::testing

/*
 * Drives the server probe through a transport builder whose network end is scripted, and checks
 * how each way a connection can end becomes a status, a message and login guidance. A probe
 * travels from the definition through the auth provider and the token source factory to the
 * bridge, which replays an optional 401 head and an optional exception. The fixture shares one
 * bridge between the probe and the test body, so a test sets the script before it calls the probe.
 * The last test calls the static guidance helpers directly, without a fixture or a connection.
 */
#include "infrastructure/mcp/proxy/mcp_server_probe_adapter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/cancellation.h"
#include "infrastructure/mcp/auth/secret_redaction_registry.h"
#include "infrastructure/runner/shell_lexer.h"
#include "test_support.h"

namespace drov::infrastructure::mcp::proxy {
namespace {

namespace dm = domain::mcp;
using application::ports::McpCredentialResolutionError;
using dm::McpServerProbeStatus;
using Status = McpServerProbeStatus;
using Commands = std::vector<std::string>;

// Refuses any definition with bearer auth and gives the others an empty context. The exception
// text reappears in the expected message of the unresolvable secret case, after the prefix
// "Credential resolution failed: ".
class FakeAuthProvider : public application::ports::IMcpAuthProvider {
 public:
  dm::McpAuthContext GetAuthContext(const dm::McpServerDefinition& definition, std::stop_token) const override {
    if (definition.auth && std::holds_alternative<dm::BearerAuthConfig>(*definition.auth)) {
      throw McpCredentialResolutionError("Secret reference 'env:X' resolved to null. Verify the secret is set.");
    }
    return {};
  }
};

// Answers tools/list with no tools. The reachable case passes with this client, so an empty list
// counts as success.
class ListingClient : public client::IMcpClient {
 public:
  std::vector<client::McpClientTool> ListTools(std::stop_token, client::Deadline) override { return {}; }
  protocol::McpCallToolResult CallTool(const std::string&, const nlohmann::ordered_json&, std::stop_token,
                                       client::Deadline) override {
    return {};
  }
  void Close() override {}
  bool IsOpen() const override { return true; }
};

/// Plays one outcome of a connection: a 401 head first when asked, then the
/// failure (or a client that lists tools).
class ScriptedBridge : public IMcpSdkBridge {
 public:
  // The order matters: the head is delivered before the exception, as a real response would be
  // seen before the error it causes. The probe therefore already knows the challenge when it
  // classifies the failure.
  std::unique_ptr<client::IMcpClient> ConnectHttp(const http::HttpClientOptions& options, std::stop_token,
                                                  client::Deadline) const override {
    ++connects;
    if (challenge && options.on_response) {
      infrastructure::http::HttpResponseHead head;
      head.status = 401;
      head.headers.Add("WWW-Authenticate", *challenge);
      options.on_response(head);
    }
    // A table entry of nullptr makes an empty std::function, which tests false here, so the
    // connection succeeds.
    if (failure) failure();
    return std::make_unique<ListingClient>();
  }
  std::function<void()> failure;
  std::optional<std::string> challenge;
  // Mutable because ConnectHttp is const in the interface.
  mutable int connects = 0;
};

// The endpoint defaults to plain http on loopback, and the expected commands in the tests repeat
// it word for word.
dm::McpServerDefinition Server(std::string name, dm::McpAuthConfig auth,
                               std::string endpoint = "http://127.0.0.1:9/mcp") {
  dm::McpServerDefinition definition;
  definition.name = std::move(name);
  definition.transport = {dm::McpTransportKind::kHttp, std::move(endpoint)};
  definition.auth = std::move(auth);
  return definition;
}

class McpServerProbeAdapterTest : public ::testing::Test {
 protected:
  // The builder gets the provider and the token stores through lambdas that return references to
  // fixture members, so the fixture must outlive it.
  McpServerProbeAdapterTest()
      : stores_(dir_.path(), redaction_),
        builder_(
            lexer_, "1.0",
            [this]() -> const application::ports::IMcpAuthProvider& { return auth_; },
            [this]() -> const auth::McpOAuthTokenStoreFactory& { return stores_; }, bridge_,
            [](const dm::McpServerDefinition& definition, const std::string&,
               std::shared_ptr<const infrastructure::http::TlsOptions>,
               std::stop_token) -> std::shared_ptr<http::IBearerTokenSource> {
              // Stands for a server without a stored token. The MCP OAuth case still expects
              // "Server returned 401 Unauthorized.", so this refusal must not end the probe before
              // the bridge is reached.
              throw application::ports::McpCredentialResolutionError("No valid OAuth token for '" +
                                                                     definition.name + "'.");
            }),
        probe_(builder_, validator_) {}

  // Members are constructed in the order declared here, whatever the initializer list says. The
  // stores need the directory and the redaction registry, and the probe needs the builder and the
  // validator, so a dependency has to stay above its user.
  testing::TempDir dir_;
  auth::SecretRedactionRegistry redaction_;
  auth::McpOAuthTokenStoreFactory stores_;
  runner::ShellLexer lexer_;
  FakeAuthProvider auth_;
  ScriptedBridge bridge_;
  application::services::McpConfigValidationService validator_;
  McpTransportBuilder builder_;
  McpServerProbeAdapter probe_;
};

TEST_F(McpServerProbeAdapterTest, ClassifiesEveryOutcome) {
  // The returned closure copies the status and message, since it runs later, when the bridge
  // connects, after this lambda's parameters are gone.
  auto http_error = [](std::optional<int> status, std::string message = "x") {
    return [=] { throw http::McpHttpError(message, status); };
  };
  const std::string add = "drov mcp add my-api.beta --transport streamableHttp --endpoint http://127.0.0.1:9/mcp";
  // Mode and commands are compared only when the status is kAuthRequired; in the other rows they
  // just fill the aggregate.
  struct Case {
    const char* name;
    dm::McpServerDefinition definition;
    std::function<void()> failure;
    std::optional<std::string> challenge;
    Status status;
    std::string message;
    std::optional<std::string> mode;
    std::optional<Commands> commands;
  };
  // The challenge decides the advice for a server without auth. Bearer suggests mcpOAuth and a
  // login command, while Basic gives no mode and two "mcp add" commands to choose from. Without an
  // HTTP status the text decides: "got Unauthorized" is an auth refusal passed on unchanged,
  // "Couldn't connect" a connection failure.
  const Case cases[] = {
      {"reachable", Server("a", dm::NoneAuthConfig{}), nullptr, std::nullopt, Status::kReachable,
       "Reachable: tools/list succeeded.", std::nullopt, std::nullopt},
      {"401 with a Bearer challenge", Server("a", dm::NoneAuthConfig{}), http_error(401), "Bearer realm=\"x\"",
       Status::kAuthRequired, "Server returned 401 Unauthorized.", "mcpOAuth",
       Commands{"drov mcp auth login --server a"}},
      {"401 with a Basic challenge", Server("my-api.beta", dm::NoneAuthConfig{}), http_error(401), "Basic",
       Status::kAuthRequired, "Server returned 401 Unauthorized.", std::nullopt,
       Commands{add + " --auth bearer --token-ref env:MY_API_BETA_TOKEN",
                add + " --auth oauth2DeviceCode --auth-url <auth-url> --token-url <token-url> --client-id "
                      "<client-id> --login"}},
      {"403 with an API key", Server("k", dm::ApiKeyAuthConfig{"X-Key", "env:K", false}), http_error(403),
       std::nullopt, Status::kAuthRequired, "Server returned 403 Forbidden.", "apiKey",
       Commands{"drov mcp auth check --server k"}},
      {"401 of an MCP OAuth server", Server("docs", dm::McpOAuthConfig{}), http_error(401), std::nullopt,
       Status::kAuthRequired, "Server returned 401 Unauthorized.", "mcpOAuth",
       Commands{"drov mcp auth login --server docs"}},
      {"unresolvable secret", Server("b", dm::BearerAuthConfig{"env:X"}), nullptr, std::nullopt,
       Status::kAuthRequired,
       "Credential resolution failed: Secret reference 'env:X' resolved to null. Verify the secret is set.",
       "bearer", Commands{"drov mcp auth check --server b"}},
      {"refusal without a status", Server("k", dm::ApiKeyAuthConfig{"X-Key", "env:K", false}),
       http_error(std::nullopt, "got Unauthorized"), std::nullopt, Status::kAuthRequired, "got Unauthorized",
       "apiKey", Commands{"drov mcp auth check --server k"}},
      {"refused connection", Server("a", dm::NoneAuthConfig{}), http_error(std::nullopt, "Couldn't connect"),
       std::nullopt, Status::kConnectionFailed, "Failed to reach 'a': Couldn't connect", std::nullopt, std::nullopt},
      {"server error", Server("a", dm::NoneAuthConfig{}), http_error(500, "HTTP status 500"), std::nullopt,
       Status::kConnectionFailed, "Failed to reach 'a': HTTP status 500", std::nullopt, std::nullopt},
      {"protocol failure", Server("a", dm::NoneAuthConfig{}), [] { throw client::McpClientError("bad version"); },
       std::nullopt, Status::kUnknown, "Probe of 'a' failed: bad version", std::nullopt, std::nullopt},
      {"time-out", Server("a", dm::NoneAuthConfig{}), [] { throw client::McpDeadlineExceeded(); }, std::nullopt,
       Status::kTimeout, "Connection to 'a' timed out.", std::nullopt, std::nullopt},
      {"cancelled below us", Server("a", dm::NoneAuthConfig{}), [] { throw common::OperationCanceledError(); },
       std::nullopt, Status::kTimeout, "Connection to 'a' timed out.", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One bridge serves all rows, so both fields are overwritten each round; a challenge left from
    // an earlier row would change the guidance of the next.
    bridge_.failure = c.failure;
    bridge_.challenge = c.challenge;
    dm::McpServerProbeResult result = probe_.Probe(c.definition, {});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.message, c.message);
    const bool expect_guidance = c.status == Status::kAuthRequired;
    // Fatal on mismatch, because the lines below dereference the optional.
    ASSERT_EQ(result.auth_guidance.has_value(), expect_guidance);
    if (!expect_guidance) continue;
    EXPECT_EQ(result.auth_guidance->suggested_auth_mode, c.mode);
    EXPECT_EQ(result.auth_guidance->next_commands, c.commands);
  }
}

TEST_F(McpServerProbeAdapterTest, InvalidDefinitionsStartNothingAndTheCallersCancellationPasses) {
  // Both the empty name and the relative endpoint are wrong, which shows that the findings are
  // joined with "; " into one message instead of stopping at the first.
  dm::McpServerDefinition bad = Server("", dm::NoneAuthConfig{}, "/relative");
  dm::McpServerProbeResult result = probe_.Probe(bad, {});
  EXPECT_EQ(result.status, Status::kInvalidConfig);
  EXPECT_EQ(result.message,
            "Invalid server config: Name: Server name must not be empty.; Transport.Endpoint: Endpoint '/relative' is "
            "not a valid absolute URI.");
  // Validation has to reject the definition before a connection is tried.
  EXPECT_EQ(bridge_.connects, 0);

  // The bridge throws the same exception as in the "cancelled below us" row, where the token was
  // not stopped and the result was kTimeout. With the caller's own token stopped, the exception
  // must reach the caller instead.
  std::stop_source stop;
  stop.request_stop();
  bridge_.failure = [] { throw common::OperationCanceledError(); };
  EXPECT_THROW(probe_.Probe(Server("a", dm::NoneAuthConfig{}), stop.get_token()), common::OperationCanceledError);
}

TEST(McpServerProbeGuidanceTest, CommandsAreSafeToPasteIntoAShell) {
  // The space in the name and the & and $( in the endpoint would be split or run by a shell, so
  // both arguments are expected in single quotes. The variable name is derived separately: "my
  // api" becomes MY_API, then _TOKEN is appended.
  dm::McpServerDefinition definition =
      Server("my api", dm::NoneAuthConfig{}, "http://127.0.0.1:9/mcp?a=1&b=$(touch x)");
  definition.transport.kind = dm::McpTransportKind::kSse;
  auto guidance = McpServerProbeAdapter::BuildGuidance(definition);
  ASSERT_TRUE(guidance.next_commands);
  EXPECT_EQ(guidance.next_commands->at(0),
            "drov mcp add 'my api' --transport sse --endpoint 'http://127.0.0.1:9/mcp?a=1&b=$(touch x)' --auth bearer "
            "--token-ref env:MY_API_TOKEN");

  // A configured device flow already holds its URLs and client id, so the guidance repeats them
  // and points to login rather than to a new "mcp add".
  dm::OAuth2DeviceCodeConfig device{"https://id/auth", "https://id/token", "cli", std::vector<std::string>{"r"}};
  auto device_guidance = McpServerProbeAdapter::BuildGuidance(Server("d", device));
  EXPECT_EQ(device_guidance.suggested_auth_mode, "oauth2DeviceCode");
  EXPECT_EQ(device_guidance.authorization_url, "https://id/auth");
  EXPECT_EQ(device_guidance.client_id, "cli");
  EXPECT_EQ(device_guidance.next_commands, Commands{"drov mcp auth login --server d"});
  // An unrecognised auth type yields default guidance, with no mode and no commands.
  EXPECT_EQ(McpServerProbeAdapter::BuildGuidance(Server("u", dm::UnknownAuthConfig{"magic"})), dm::McpAuthGuidance{});

  struct Case {
    std::string name, env;
  };
  // Letters are upper-cased and other characters become underscores, counted in UTF-16 units
  // rather than UTF-8 bytes. The é takes two bytes but one unit, so one underscore; the emoji
  // takes four bytes but two units, so "a" plus the emoji gives "A__".
  for (const auto& c : {Case{"my-api.beta", "MY_API_BETA"}, Case{"caf\u00e9", "CAF_"}, Case{"a\U0001F600", "A__"}}) {
    EXPECT_EQ(McpServerProbeAdapter::ToEnvVarName(c.name), c.env) << c.name;
  }
  EXPECT_EQ(McpServerProbeAdapter::TransportCliName(dm::McpTransportKind::kHttpAutoDetect), "http");
}

}  // namespace
}  // namespace drov::infrastructure::mcp::proxy

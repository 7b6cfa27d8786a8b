#include "infrastructure/mcp/proxy/direct_mcp_dispatcher.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "common/json_parse.h"
#include "infrastructure/mcp/client/mcp_client_messages.h"
#include "infrastructure/mcp/http/http_client_options.h"

namespace drov::infrastructure::mcp::proxy {
namespace {

std::string DeepObject(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  return text + "1" + std::string(static_cast<size_t>(depth), '}');
}

// Tool arguments arrive as text from the agent: nested past the limit they
// fail to parse (before the recursive normalise ever sees them); within it
// they come through whole.
// Hostile input, the whole suite [label: hostile]
TEST(DirectMcpDispatcherTest, ArgumentsNestedTooDeepFailCleanly) {
  EXPECT_THROW(DirectMcpDispatcher::ParseArguments(DeepObject(200000)), common::JsonTooDeepError);
  EXPECT_THROW(DirectMcpDispatcher::ParseArguments(std::string(1 << 20, '[')), common::JsonTooDeepError);
  EXPECT_THROW(DirectMcpDispatcher::ParseArguments("{\"a\":"), common::JsonParseError);
  const nlohmann::ordered_json within = DirectMcpDispatcher::ParseArguments(DeepObject(common::kProtocolJsonMaxDepth));
  const nlohmann::ordered_json* level = &within;
  int depth = 0;
  while (level->is_object()) {
    level = &(*level)["a"];
    ++depth;
  }
  EXPECT_EQ(depth, common::kProtocolJsonMaxDepth);
  EXPECT_EQ(DirectMcpDispatcher::ParseArguments("[1]"), nlohmann::ordered_json::object());
}

protocol::McpCallToolResult Read(const char* result_json) {
  return client::ReadCallToolResult(nlohmann::ordered_json::parse(result_json));
}

TEST(DirectMcpDispatcherTest, ResourceBlocksKeepEveryFieldInTheRawResponseAndTheText) {
  struct Case {
    const char* result;
    const char* raw;
    const char* text;
  };
  const Case cases[] = {
      // An embedded resource between text blocks stands on a line of its own.
      {R"({"content":[{"type":"text","text":"see:"},)"
       R"({"type":"resource","resource":{"uri":"test://1","mimeType":"text/plain","text":"one"}},)"
       R"({"type":"text","text":"done"}]})",
       R"([{"type":"text","text":"see:"},)"
       R"({"type":"resource","resource":{"uri":"test://1","mimeType":"text/plain","text":"one"}},)"
       R"({"type":"text","text":"done"}])",
       "see:\n{\"type\":\"resource\",\"resource\":{\"uri\":\"test://1\",\"mimeType\":\"text/plain\",\"text\":\"one\"}}"
       "\ndone"},
      // A tool whose only block is a resource still answers with it.
      {R"({"content":[{"type":"resource","resource":{"uri":"b://x","mimeType":"application/gzip","blob":"H4s="}}]})",
       R"([{"type":"resource","resource":{"uri":"b://x","mimeType":"application/gzip","blob":"H4s="}}])",
       R"({"type":"resource","resource":{"uri":"b://x","mimeType":"application/gzip","blob":"H4s="}})"},
      // Links keep their members in the server's order, unknown ones too.
      {R"({"content":[{"type":"resource_link","uri":"file:///a","name":"a","mimeType":"text/x","size":3}]})",
       R"([{"type":"resource_link","uri":"file:///a","name":"a","mimeType":"text/x","size":3}])",
       R"({"type":"resource_link","uri":"file:///a","name":"a","mimeType":"text/x","size":3})"},
      // Media leaves a line that names it; text blocks join without a separator.
      {R"({"content":[{"type":"text","text":"ab"},{"type":"image","data":"AAAA","mimeType":"image/png"},)"
       R"({"type":"text","text":"c"},{"type":"text","text":"d"},{"type":"audio","data":"AA==","mimeType":"audio/wav"}]})",
       R"([{"type":"text","text":"ab"},{"type":"image","data":"AAAA","mimeType":"image/png"},)"
       R"({"type":"text","text":"c"},{"type":"text","text":"d"},{"type":"audio","data":"AA==","mimeType":"audio/wav"}])",
       "ab\n[image: image/png, 3 bytes]\ncd\n[audio: audio/wav, 1 bytes]"},
      // A block's annotations and _meta are kept after its own members.
      {R"({"content":[{"_meta":{"k":1},"type":"text","annotations":{"priority":1},"text":"t"}]})",
       R"([{"type":"text","text":"t","annotations":{"priority":1},"_meta":{"k":1}}])", "t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    const protocol::McpCallToolResult result = Read(c.result);
    EXPECT_EQ(DirectMcpDispatcher::BuildRawJson(result), c.raw);
    EXPECT_EQ(DirectMcpDispatcher::BuildText(result), c.text);
  }
}

namespace dm = domain::mcp;

/// A server whose every call and listing is refused with one HTTP status and
/// WWW-Authenticate value.
class RefusingClient : public client::IMcpClient {
 public:
  RefusingClient(int status, std::string challenge) : status_(status), challenge_(std::move(challenge)) {}
  std::vector<client::McpClientTool> ListTools(std::stop_token, client::Deadline) override { Refuse("tools/list"); }
  protocol::McpCallToolResult CallTool(const std::string&, const nlohmann::ordered_json&, std::stop_token,
                                       client::Deadline) override {
    Refuse("tools/call");
  }
  void Close() override {}
  bool IsOpen() const override { return true; }

 private:
  [[noreturn]] void Refuse(const std::string& method) const {
    throw http::McpHttpError("The server answered " + method + " with HTTP status " + std::to_string(status_) + ".",
                             status_, {challenge_});
  }
  int status_;
  std::string challenge_;
};

class Definitions : public application::ports::IMcpServerDefinitionRepository {
 public:
  common::Result<std::vector<dm::McpServerDefinition>> Load(std::stop_token) const override {
    auto server = [](std::string name, dm::McpAuthConfig auth) {
      return dm::McpServerDefinition{std::move(name), {dm::McpTransportKind::kHttp, "https://mcp.example/mcp"},
                                     std::move(auth), std::nullopt, std::nullopt, std::nullopt, {}};
    };
    return common::Result<std::vector<dm::McpServerDefinition>>::Ok(
        {server("my server", dm::McpOAuthConfig{}), server("keyed", dm::BearerAuthConfig{"env:TOKEN"})});
  }
};

class FixedClock : public application::ports::IClock {
 public:
  std::chrono::system_clock::time_point UtcNow() const override { return {}; }
};

// A 403 with an insufficient_scope challenge names the scope and, where the
// browser sign-in can ask for it, the command; the connection that carried
// the old token is dropped so the next call takes up a new one. Any other
// refusal stays a failed call on a connection kept.
TEST(DirectMcpDispatcherTest, ARefusalForWantOfScopeSaysWhichAndHowToSignIn) {
  const std::string insufficient = R"(Bearer error="insufficient_scope", scope="mcp:basic files:write")";
  struct Case {
    std::string server;
    int status;
    std::string challenge;
    std::string code;
    std::string message;
    std::optional<std::string> required_scope;
    int connects_for_two_calls;
  };
  const Case cases[] = {
      {"my server", 403, insufficient, "AuthRequired",
       "Server 'my server' needs the scope 'mcp:basic files:write' for 'write'. Sign in for it "
       "with: drov mcp auth "
       "login --server 'my server' --scope 'mcp:basic files:write'",
       "mcp:basic files:write", 2},
      {"keyed", 403, insufficient, "AuthRequired",
       "Server 'keyed' needs the scope 'mcp:basic files:write' for 'write'.", std::nullopt, 2},
      {"my server", 403, R"(Bearer error="invalid_token", scope="x")", "ToolInvocationFailed",
       "Tool invocation failed for 'my server/write': The server answered tools/call with HTTP "
       "status 403.",
       std::nullopt, 1},
      // A 401 that reaches the caller was refused after the one refresh.
      {"my server", 401, insufficient, "AuthRequired",
       "Server 'my server' refused the OAuth token. Run: drov mcp auth login --server 'my server'",
       std::nullopt, 2},
  };
  Definitions definitions;
  application::services::McpConfigValidationService validator;
  FixedClock clock;
  for (const Case& c : cases) {
    int connects = 0;
    McpClientConnectionFactory clients([&](const dm::McpServerDefinition&, std::stop_token, client::Deadline) {
      ++connects;
      return std::make_unique<RefusingClient>(c.status, c.challenge);
    });
    DirectMcpDispatcher dispatcher(definitions, clients, validator, clock);
    dm::McpProxyRequest request;
    request.server_name = c.server;
    request.tool_name = "write";
    dm::McpResult result;
    for (int call = 0; call < 2; ++call) result = dispatcher.Invoke(request, {});
    ASSERT_TRUE(result.error) << c.message;
    EXPECT_EQ(result.error->code, c.code);
    EXPECT_EQ(result.error->message, c.message);
    EXPECT_EQ(result.error->required_scope, c.required_scope) << c.message;
    EXPECT_EQ(connects, c.connects_for_two_calls) << c.message;
  }
}

TEST(DirectMcpDispatcherTest, AListingRefusedForWantOfScopeSaysWhich) {
  Definitions definitions;
  application::services::McpConfigValidationService validator;
  FixedClock clock;
  McpClientConnectionFactory clients([](const dm::McpServerDefinition&, std::stop_token, client::Deadline) {
    return std::make_unique<RefusingClient>(403, R"(Bearer error="insufficient_scope", scope="tools:read")");
  });
  const dm::McpSchemaManifest manifest = DirectMcpDispatcher(definitions, clients, validator, clock).GetSchema({}, {});
  ASSERT_TRUE(manifest.errors);
  ASSERT_EQ(manifest.errors->size(), 2u);
  EXPECT_EQ((*manifest.errors)[0].code, "AuthRequired");
  EXPECT_EQ((*manifest.errors)[0].message,
            "Server 'my server' needs the scope 'tools:read' for its tool list. Sign in for it with: drov mcp auth "
            "login --server 'my server' --scope tools:read");
}

/// A server that forgets the session (it restarted) the first `losses`
/// times it is asked, over whichever connection; or whose connection just
/// goes away (an SSE stream that closed) after each answer.
class ForgetfulClient : public client::IMcpClient {
 public:
  ForgetfulClient(int& losses, bool close_after_answer) : losses_(losses), close_after_answer_(close_after_answer) {}
  std::vector<client::McpClientTool> ListTools(std::stop_token, client::Deadline) override {
    Answer();
    return {client::McpClientTool{"t", std::nullopt, "{}"}};
  }
  protocol::McpCallToolResult CallTool(const std::string&, const nlohmann::ordered_json&, std::stop_token,
                                       client::Deadline) override {
    Answer();
    return protocol::McpCallToolResult{{protocol::McpContentBlock{"text", "ok"}}, std::nullopt};
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }

 private:
  void Answer() {
    if (!open_) throw client::McpClientError("The connection was closed.");
    if (losses_ > 0) {
      --losses_;
      open_ = false;
      throw http::McpSessionLost(404);
    }
    if (close_after_answer_) open_ = false;
  }
  int& losses_;
  bool close_after_answer_;
  bool open_ = true;
};

// A lost session is recovered once: a new connection, the request sent
// again; a second loss is the call's failure. A connection that went away
// between two calls is replaced before the second.
TEST(DirectMcpDispatcherTest, ALostSessionIsRecoveredOnce) {
  struct Case {
    const char* name;
    int losses;
    bool close_after_answer;
    std::optional<std::string> error;
    int connects;
  };
  const Case cases[] = {
      {"lost once", 1, false, std::nullopt, 2},
      {"lost twice", 2, false,
       "Tool invocation failed for 'keyed/write': The server no longer knows the session (HTTP 404).", 2},
      {"closed between calls", 0, true, std::nullopt, 2},
  };
  Definitions definitions;
  application::services::McpConfigValidationService validator;
  FixedClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int losses = c.losses;
    int connects = 0;
    McpClientConnectionFactory clients([&](const dm::McpServerDefinition&, std::stop_token, client::Deadline) {
      ++connects;
      return std::make_unique<ForgetfulClient>(losses, c.close_after_answer);
    });
    DirectMcpDispatcher dispatcher(definitions, clients, validator, clock);
    dm::McpProxyRequest request;
    request.server_name = "keyed";
    request.tool_name = "write";
    dm::McpResult result = dispatcher.Invoke(request, {});
    if (c.close_after_answer) result = dispatcher.Invoke(request, {});
    if (c.error) {
      ASSERT_TRUE(result.error);
      EXPECT_EQ(result.error->code, "ToolInvocationFailed");
      EXPECT_EQ(result.error->message, *c.error);
    } else {
      EXPECT_FALSE(result.is_error) << (result.error ? result.error->message : "");
      EXPECT_EQ(result.compressed_response, "ok");
    }
    EXPECT_EQ(connects, c.connects);
  }

  // The listing recovers the same way, and a query about one server asks
  // that server alone.
  int losses = 1;
  int connects = 0;
  McpClientConnectionFactory clients([&](const dm::McpServerDefinition&, std::stop_token, client::Deadline) {
    ++connects;
    return std::make_unique<ForgetfulClient>(losses, false);
  });
  dm::McpSchemaQuery query;
  query.server = "KEYED";
  const dm::McpSchemaManifest manifest = DirectMcpDispatcher(definitions, clients, validator, clock).GetSchema(query, {});
  ASSERT_EQ(manifest.servers.size(), 1u);
  EXPECT_EQ(manifest.servers[0].server_name, "keyed");
  EXPECT_FALSE(manifest.errors);
  EXPECT_EQ(connects, 2);
}

}  // namespace
}  // namespace drov::infrastructure::mcp::proxy

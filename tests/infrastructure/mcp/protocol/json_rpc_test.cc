#include "infrastructure/mcp/protocol/json_rpc.h"

#include <gtest/gtest.h>

#include <string>

namespace drov::infrastructure::mcp::protocol {
namespace {

/// What a line was classified as, written so a table can compare it.
std::string Describe(const JsonRpcMessage& message) {
  struct Visitor {
    std::string operator()(const JsonRpcRequest& r) const { return "request " + IdKey(r.id) + " " + r.method; }
    std::string operator()(const JsonRpcNotification& n) const { return "notification " + n.method; }
    std::string operator()(const JsonRpcResponse& r) const {
      return "response " + IdKey(r.id) + (r.error ? " error " + std::to_string(r.error->code) : "");
    }
    std::string operator()(const JsonRpcInvalid& i) const {
      return "invalid " + IdKey(i.id) + " " + std::to_string(i.error.code);
    }
  };
  return std::visit(Visitor{}, message);
}

// Hostile input, the whole suite [label: hostile]
TEST(JsonRpcTest, ClassifiesLines) {
  struct Case {
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "request 1 ping"},
      {R"({"jsonrpc":"2.0","id":"a-1","method":"tools/list","params":{}})", "request \"a-1\" tools/list"},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", "request 1.5 ping"},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "notification notifications/initialized"},
      {R"({"jsonrpc":"2.0","id":7,"result":{}})", "response 7"},
      {R"({"jsonrpc":"2.0","id":7,"error":{"code":-32000,"message":"x"}})", "response 7 error -32000"},
      {"not json", "invalid null -32700"},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping")", "invalid null -32700"},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", "invalid null -32600"},
      {"42", "invalid null -32600"},
      {R"({"jsonrpc":"1.0","id":3,"method":"ping"})", "invalid 3 -32600"},
      {R"({"id":3,"method":"ping"})", "invalid 3 -32600"},
      {R"({"jsonrpc":"2.0","id":3,"method":5})", "invalid 3 -32600"},
      {R"({"jsonrpc":"2.0","id":{"x":1},"method":"ping"})", "invalid null -32600"},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", "invalid null -32600"},
      {R"({"jsonrpc":"2.0","id":4})", "invalid 4 -32600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Describe(ParseJsonRpcMessage(c.line)), c.expected);
  }
}

// A message nested past the limit is refused without being built: a
// request keeps its id when one stands at the top level, an answer fails
// the call it answers, and the depth of the line costs no stack.
TEST(JsonRpcTest, MessagesNestedTooDeepAreRefusedWithTheirId) {
  auto deep = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    std::string line;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":)" + deep(50000) + R"(,"method":"ping"})", "invalid null -32600"},
      {R"({"jsonrpc":"2.0","id":5,"method":"ping","params":)" + deep(200000) + "}", "invalid 5 -32600"},
      {R"({"jsonrpc":"2.0","params":)" + deep(600) + R"(,"id":"late","method":"x"})", "invalid \"late\" -32600"},
      {R"({"jsonrpc":"2.0","id":9,"result":)" + deep(100000) + "}", "response 9 error -32600"},
      {std::string(16 << 20, '['), "invalid null -32600"},
      // At the limit the message is read as usual: 512 levels with its own.
      {R"({"jsonrpc":"2.0","id":6,"method":"ping","params":)" + deep(511) + "}", "request 6 ping"},
      {R"({"jsonrpc":"2.0","id":6,"method":"ping","params":)" + deep(512) + "}", "invalid 6 -32600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 60));
    EXPECT_EQ(Describe(ParseJsonRpcMessage(c.line)), c.expected);
  }
  JsonRpcMessage deep_answer = ParseJsonRpcMessage(cases[3].line);
  ASSERT_TRUE(std::holds_alternative<JsonRpcResponse>(deep_answer));
  EXPECT_EQ(std::get<JsonRpcResponse>(deep_answer).error->message, "The answer nests deeper than 512 levels.");
}

TEST(JsonRpcTest, IdsAreWrittenBackAsSent) {
  for (const char* id : {"1", "\"1\"", "-9007199254740993", "\"caf\\u00E9\""}) {
    SCOPED_TRACE(id);
    auto message = ParseJsonRpcMessage(std::string(R"({"jsonrpc":"2.0","method":"ping","id":)") + id + "}");
    ASSERT_TRUE(std::holds_alternative<JsonRpcRequest>(message));
    const auto& request = std::get<JsonRpcRequest>(message);
    EXPECT_EQ(FormatResult(request.id, "{}"), std::string(R"({"jsonrpc":"2.0","id":)") + id + R"(,"result":{}})");
  }
  // The number 1 and the string "1" are different calls.
  EXPECT_NE(IdKey(nlohmann::ordered_json(1)), IdKey(nlohmann::ordered_json("1")));
}

TEST(JsonRpcTest, FormatsOneCompactLinePerMessage) {
  EXPECT_EQ(FormatError(nullptr, {kParseError, "Parse error"}),
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
  EXPECT_EQ(FormatRequest(2, "tools/call", R"({"name":"x"})"),
            R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"x"}})");
  EXPECT_EQ(FormatNotification("notifications/initialized"),
            R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  // A line break inside a value never breaks the line.
  EXPECT_EQ(FormatError(1, {kInvalidParams, "a\nb"}).find('\n'), std::string::npos);
}

}  // namespace
}  // namespace drov::infrastructure::mcp::protocol

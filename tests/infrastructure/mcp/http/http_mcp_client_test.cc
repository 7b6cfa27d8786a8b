// The HTTP client against the reference server in both of its HTTP forms,
// a proxy that cuts event streams, endpoints that are no MCP server, and
// small scripted servers for the protocol's corners.

#include "infrastructure/mcp/http/http_mcp_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/cancellation.h"
#include "infrastructure/http/curl_http_client.h"
#include "infrastructure/mcp/http/www_authenticate_capture.h"
#include "loopback_http_server.h"
#include "mcp_http_peers.h"
#include "test_support.h"

namespace drov::infrastructure::mcp::http {
namespace {

using drov::testing::LoopbackHttpServer;
using drov::testing::NodePeer;
using drov::testing::TempDir;
using nlohmann::json;
using std::chrono::milliseconds;

HttpClientOptions Options(std::string endpoint, HttpTransportMode mode) {
  HttpClientOptions options;
  options.endpoint = std::move(endpoint);
  options.mode = mode;
  options.name = "test";
  options.client_version = "0.0.1";
  return options;
}

client::Deadline In(milliseconds duration) { return std::chrono::steady_clock::now() + duration; }

std::string TextOf(const protocol::McpCallToolResult& result) {
  std::string text;
  for (const auto& block : result.content) text += block.text;
  return text;
}

class HttpMcpClientPeersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    logs_ = new TempDir();
    streamable_ = drov::testing::StartEverything("streamableHttp", logs_->path() / "streamable.log").release();
    sse_ = drov::testing::StartEverything("sse", logs_->path() / "sse.log").release();
  }
  static void TearDownTestSuite() {
    delete streamable_;
    delete sse_;
    delete logs_;
  }

  static inline TempDir* logs_ = nullptr;
  static inline NodePeer* streamable_ = nullptr;
  static inline NodePeer* sse_ = nullptr;
  infrastructure::http::CurlHttpClient http_;
};

TEST_F(HttpMcpClientPeersTest, EveryFormListsAndCalls) {
  struct Case {
    std::string url;
    HttpTransportMode mode;
    HttpTransportMode used;
  };
  const Case cases[] = {
      {streamable_->Url("/mcp"), HttpTransportMode::kStreamableHttp, HttpTransportMode::kStreamableHttp},
      {sse_->Url("/sse"), HttpTransportMode::kSse, HttpTransportMode::kSse},
      {streamable_->Url("/mcp"), HttpTransportMode::kAutoDetect, HttpTransportMode::kStreamableHttp},
      {sse_->Url("/sse"), HttpTransportMode::kAutoDetect, HttpTransportMode::kSse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto client = HttpMcpClient::Connect(http_, Options(c.url, c.mode), {}, In(milliseconds(20000)));
    EXPECT_EQ(client->mode(), c.used);
    auto tools = client->ListTools({}, In(milliseconds(20000)));
    EXPECT_TRUE(std::any_of(tools.begin(), tools.end(), [](const auto& t) { return t.name == "echo"; }));
    auto result = client->CallTool("echo", {{"message", "h\u00e9llo"}}, {}, In(milliseconds(20000)));
    EXPECT_EQ(TextOf(result), "Echo: h\u00e9llo");
    EXPECT_FALSE(result.is_error);
  }
}

TEST_F(HttpMcpClientPeersTest, OverlappingCallsDoNotWaitForEachOther) {
  for (auto [url, mode] : {std::pair{streamable_->Url("/mcp"), HttpTransportMode::kStreamableHttp},
                           std::pair{sse_->Url("/sse"), HttpTransportMode::kSse}}) {
    SCOPED_TRACE(url);
    auto client = HttpMcpClient::Connect(http_, Options(url, mode), {}, In(milliseconds(20000)));
    std::atomic<bool> long_done{false};
    auto slow = std::async(std::launch::async, [&] {
      auto result = client->CallTool("trigger-long-running-operation", {{"duration", 3}, {"steps", 1}}, {},
                                     In(milliseconds(20000)));
      long_done = true;
      return TextOf(result);
    });
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(TextOf(client->CallTool("echo", {{"message", "quick"}}, {}, In(milliseconds(20000)))), "Echo: quick");
    EXPECT_FALSE(long_done.load()) << "the quick call waited for the slow one";
    EXPECT_NE(slow.get().find("Long running operation completed"), std::string::npos);
  }
}

TEST_F(HttpMcpClientPeersTest, CallsAreCancelledAndClosingFailsWaitingCalls) {
  auto client = HttpMcpClient::Connect(http_, Options(streamable_->Url("/mcp"), HttpTransportMode::kStreamableHttp),
                                       {}, In(milliseconds(20000)));
  std::stop_source stop;
  auto cancelled = std::async(std::launch::async, [&] {
    client->CallTool("trigger-long-running-operation", {{"duration", 10}, {"steps", 1}}, stop.get_token(), {});
  });
  std::this_thread::sleep_for(milliseconds(300));
  stop.request_stop();
  EXPECT_THROW(cancelled.get(), common::OperationCanceledError);
  EXPECT_THROW(client->CallTool("trigger-long-running-operation", {{"duration", 10}, {"steps", 1}}, {},
                                In(milliseconds(300))),
               client::McpDeadlineExceeded);

  auto sse = HttpMcpClient::Connect(http_, Options(sse_->Url("/sse"), HttpTransportMode::kSse), {},
                                    In(milliseconds(20000)));
  auto waiting = std::async(std::launch::async, [&] {
    sse->CallTool("trigger-long-running-operation", {{"duration", 10}, {"steps", 1}}, {}, {});
  });
  std::this_thread::sleep_for(milliseconds(300));
  sse->Close();
  EXPECT_THROW(waiting.get(), client::McpClientError);
  EXPECT_THROW(sse->ListTools({}, {}), client::McpClientError);
}

TEST_F(HttpMcpClientPeersTest, ACutEventStreamIsResumed) {
  auto proxy = drov::testing::StartCuttingProxy(streamable_->port(), logs_->path() / "proxy.log");
  auto client = HttpMcpClient::Connect(http_, Options(proxy->Url("/mcp"), HttpTransportMode::kStreamableHttp), {},
                                       In(milliseconds(20000)));
  auto result = client->CallTool("trigger-long-running-operation", {{"duration", 1}, {"steps", 2}}, {},
                                 In(milliseconds(20000)));
  EXPECT_EQ(TextOf(result), "Long running operation completed. Duration: 1 seconds, Steps: 2.");
  EXPECT_NE(proxy->Log().find("cut"), std::string::npos) << proxy->Log();
}

// Hostile input, the whole suite [label: hostile]
TEST(HttpMcpClientTest, EndpointsThatAreNoMcpServerFailAtOnce) {
  TempDir dir;
  const int port = drov::testing::FreeLoopbackPort();
  drov::testing::BackgroundProcess web({"python3", "-m", "http.server", "--bind", "127.0.0.1", std::to_string(port)},
                                       dir.path() / "web.log");
  ASSERT_TRUE(web.WaitForLine("Serving HTTP"));
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  const int refused_port = drov::testing::FreeLoopbackPort();
  struct Case {
    std::string url;
    HttpTransportMode mode;
    std::optional<int> status;
    std::string message_part;
  };
  const Case cases[] = {
      {url, HttpTransportMode::kStreamableHttp, 501, "HTTP status 501"},
      {url, HttpTransportMode::kAutoDetect, 501, "HTTP status 501"},
      {url, HttpTransportMode::kSse, 200, "unexpected content type 'text/html'"},
      {"http://127.0.0.1:" + std::to_string(refused_port) + "/mcp", HttpTransportMode::kStreamableHttp, std::nullopt,
       "failed: "},
  };
  infrastructure::http::CurlHttpClient http;
  for (const auto& c : cases) {
    try {
      HttpMcpClient::Connect(http, Options(c.url, c.mode), {}, In(milliseconds(20000)));
      ADD_FAILURE() << c.url << " connected";
    } catch (const McpHttpError& error) {
      EXPECT_EQ(error.status(), c.status) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos) << error.what();
    }
  }
}

TEST(HttpMcpClientTest, ASilentServerRunsIntoTheDeadlineOrTheEndpointWait) {
  drov::testing::SilentLoopbackServer silent;
  const std::string url = silent.Url("/mcp");
  infrastructure::http::CurlHttpClient http;

  EXPECT_THROW(HttpMcpClient::Connect(http, Options(url, HttpTransportMode::kAutoDetect), {}, In(milliseconds(500))),
               client::McpDeadlineExceeded);
  HttpClientOptions sse = Options(url, HttpTransportMode::kSse);
  sse.connect_timeout = milliseconds(400);
  try {
    HttpMcpClient::Connect(http, sse, {}, {});
    ADD_FAILURE() << "connected";
  } catch (const McpHttpError&) {
    ADD_FAILURE() << "not an HTTP failure";
  } catch (const client::McpClientError& error) {
    EXPECT_NE(std::string(error.what()).find("no endpoint event"), std::string::npos) << error.what();
  }
}

/// A Streamable HTTP server scripted for one session "s-1".
class ScriptedServer {
 public:
  ScriptedServer()
      : server_([this](httplib::Server& server, LoopbackHttpServer&) {
          server.Post("/mcp", [this](const httplib::Request& request, httplib::Response& response) {
            Answer(request, response);
          });
          server.Delete("/mcp", [this](const httplib::Request& request, httplib::Response& response) {
            Record("DELETE " + request.get_header_value("Mcp-Session-Id"));
            response.status = 200;
          });
        }) {}

  std::string Url() const { return server_.Url("/mcp"); }
  std::vector<std::string> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void Record(std::string line) {
    std::lock_guard lock(mutex_);
    seen_.push_back(std::move(line));
  }

  void Answer(const httplib::Request& request, httplib::Response& response) {
    json message = json::parse(request.body);
    const std::string method = message.value("method", "");
    if (!message.contains("method")) {
      Record("answer " + message.dump());
      response.status = 202;
      return;
    }
    if (method == "initialize") {
      response.set_header("Mcp-Session-Id", "s-1");
      response.set_content(json{{"jsonrpc", "2.0"},
                                {"id", message["id"]},
                                {"result", {{"protocolVersion", "2025-06-18"}, {"capabilities", json::object()}}}}
                               .dump(),
                           "application/json");
      return;
    }
    Record(method + " session=" + request.get_header_value("Mcp-Session-Id") +
           " version=" + request.get_header_value("MCP-Protocol-Version"));
    if (method.starts_with("notifications/")) {
      response.status = 202;
      return;
    }
    if (method == "tools/list") {
      const json answer = {{"jsonrpc", "2.0"}, {"id", message["id"]}, {"result", {{"tools", {{{"name", "t"}}}}}}};
      response.set_content(": keep-alive\n\n"
                           "data: not json\n\n"
                           "data: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/message\"}\n\n"
                           "data: {\"jsonrpc\":\"2.0\",\"id\":\"p1\",\"method\":\"ping\"}\n\n"
                           "event: message\ndata: " + answer.dump() + "\n\n",
                           "text/event-stream");
      return;
    }
    response.status = 404;  // the session is gone
  }

  std::mutex mutex_;
  std::vector<std::string> seen_;
  LoopbackHttpServer server_;
};

TEST(HttpMcpClientTest, KeepsTheSessionAnswersPingsAndEndsOnA404) {
  ScriptedServer server;
  infrastructure::http::CurlHttpClient http;
  auto client = HttpMcpClient::Connect(http, Options(server.Url(), HttpTransportMode::kStreamableHttp), {},
                                       In(milliseconds(10000)));
  auto tools = client->ListTools({}, In(milliseconds(10000)));
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(tools[0].name, "t");
  try {
    client->CallTool("t", json::object(), {}, In(milliseconds(10000)));
    ADD_FAILURE() << "called through a lost session";
  } catch (const McpHttpError& error) {
    EXPECT_EQ(error.status(), 404);
  }
  EXPECT_THROW(client->ListTools({}, In(milliseconds(10000))), client::McpClientError);
  client->Close();
  EXPECT_EQ(server.Seen(),
            (std::vector<std::string>{"notifications/initialized session=s-1 version=2025-06-18",
                                      "tools/list session=s-1 version=2025-06-18",
                                      R"(answer {"id":"p1","jsonrpc":"2.0","result":{}})",
                                      "tools/call session=s-1 version=2025-06-18"}));

  auto second = HttpMcpClient::Connect(http, Options(server.Url(), HttpTransportMode::kStreamableHttp), {},
                                       In(milliseconds(10000)));
  second.reset();
  EXPECT_EQ(server.Seen().back(), "DELETE s-1");
}

TEST(HttpMcpClientTest, RefusalsCarryTheirStatusAndCredentialsStayOnTheOrigin) {
  std::atomic<int> foreign_requests{0};
  LoopbackHttpServer foreign([&](httplib::Server& server, LoopbackHttpServer&) {
    server.Post("/message", [&](const httplib::Request&, httplib::Response& response) {
      ++foreign_requests;
      response.status = 202;
    });
    server.Get("/message", [&](const httplib::Request&, httplib::Response& response) {
      ++foreign_requests;
      response.set_content("event: endpoint\ndata: /message\n\n", "text/event-stream");
    });
  });
  LoopbackHttpServer server([&](httplib::Server& s, LoopbackHttpServer&) {
    s.Post("/mcp", [](const httplib::Request&, httplib::Response& response) {
      response.status = 401;
      response.set_header("WWW-Authenticate", "Bearer resource_metadata=\"x\"");
    });
    s.Get("/sse", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content("event: endpoint\ndata: " + foreign.Url("/message") + "\n\n", "text/event-stream");
    });
    s.Get("/moved", [&](const httplib::Request&, httplib::Response& response) {
      response.status = 307;
      response.set_header("Location", foreign.Url("/message"));
    });
  });
  infrastructure::http::CurlHttpClient http;

  // 401 and 403 never fall back to SSE: they are the server's answer.
  auto capture = std::make_shared<WwwAuthenticateCapture>();
  HttpClientOptions options = Options(server.Url("/mcp"), HttpTransportMode::kAutoDetect);
  options.on_response = [capture](const infrastructure::http::HttpResponseHead& head) { capture->Observe(head); };
  try {
    HttpMcpClient::Connect(http, options, {}, In(milliseconds(10000)));
    ADD_FAILURE() << "connected";
  } catch (const McpHttpError& error) {
    EXPECT_EQ(error.status(), 401);
  }
  EXPECT_TRUE(capture->HasBearerChallenge());

  for (const char* path : {"/sse", "/moved"}) {
    HttpClientOptions sse = Options(server.Url(path), HttpTransportMode::kSse);
    sse.headers = {{"Authorization", "Bearer secret"}};
    sse.connect_timeout = milliseconds(2000);
    EXPECT_THROW(HttpMcpClient::Connect(http, sse, {}, In(milliseconds(10000))), client::McpClientError) << path;
  }
  EXPECT_EQ(foreign_requests.load(), 0);
}

}  // namespace
}  // namespace drov::infrastructure::mcp::http

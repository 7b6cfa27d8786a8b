#include "infrastructure/mcp/protocol/mcp_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/cancellation.h"
#include "infrastructure/mcp/protocol/json_rpc.h"

namespace drov::infrastructure::mcp::protocol {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

McpCallToolResult TextResult(std::string text) {
  McpCallToolResult result;
  result.content.push_back({"text", std::move(text), "", ""});
  return result;
}

/// Shared state the test tools block on, so a test decides when a call may
/// finish instead of sleeping.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> entered;  // tags of the calls that started, in order
  int running = 0;
  int peak = 0;
  int permits = 0;  // calls allowed to leave
  int cancelled = 0;

  // Waits (bounded, so a broken server fails the test instead of hanging it).
  template <typename Predicate>
  bool WaitUntil(Predicate predicate) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 20s, predicate);
  }
  void Permit(int n) {
    std::lock_guard lock(mutex);
    permits += n;
    changed.notify_all();
  }
  size_t Entered() {
    std::lock_guard lock(mutex);
    return entered.size();
  }
};

std::vector<McpServerTool> TestTools(Gate& gate) {
  McpToolDeclaration tagged{"", "", {{"tag", McpParameterType::kString, "", false}}};
  auto with_name = [&](const char* name) {
    McpToolDeclaration d = tagged;
    d.name = name;
    return d;
  };
  std::vector<McpServerTool> tools;
  tools.push_back({with_name("echo"), [](const McpToolArguments& a, std::stop_token) {
                     return TextResult(a.String("tag").value_or(""));
                   }});
  // Enters, then leaves only with a permit.
  tools.push_back({with_name("gate"), [&gate](const McpToolArguments& a, std::stop_token) {
                     std::unique_lock lock(gate.mutex);
                     gate.entered.push_back(a.String("tag").value_or(""));
                     gate.peak = std::max(gate.peak, ++gate.running);
                     gate.changed.notify_all();
                     gate.changed.wait_for(lock, 20s, [&] { return gate.permits > 0; });
                     --gate.permits;
                     --gate.running;
                     return TextResult(a.String("tag").value_or(""));
                   }});
  // Runs until cancelled, then leaves the way tools do.
  tools.push_back({with_name("wait"), [&gate](const McpToolArguments& a, std::stop_token stop) {
                     std::unique_lock lock(gate.mutex);
                     gate.entered.push_back(a.String("tag").value_or(""));
                     gate.changed.notify_all();
                     std::condition_variable_any any;
                     any.wait_for(lock, stop, 20s, [] { return false; });
                     ++gate.cancelled;
                     gate.changed.notify_all();
                     common::ThrowIfCancellationRequested(stop);
                     return TextResult("not cancelled");
                   }});
  tools.push_back({with_name("boom"), [](const McpToolArguments&, std::stop_token) -> McpCallToolResult {
                     throw std::runtime_error("kaput");
                   }});
  tools.push_back({with_name("oom"), [](const McpToolArguments&, std::stop_token) -> McpCallToolResult {
                     throw std::bad_alloc();
                   }});
  return tools;
}

/// A server serving one session on a thread, spoken to through two pipes.
class Session {
 public:
  explicit Session(McpServerOptions options, Gate& gate) : server_(std::move(options), TestTools(gate)) {
    ::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(::pipe2(to_server_, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(from_server_, O_CLOEXEC), 0);
    thread_ = std::thread([this] {
      server_.Serve(to_server_[0], from_server_[1], stop_.get_token());
      served_ = true;
      ::close(from_server_[1]);  // lets the client see the end
      from_server_[1] = -1;
    });
  }
  ~Session() {
    CloseInput();
    Join();
    for (int fd : {to_server_[0], from_server_[0], from_server_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }

  void Send(const std::string& line) {
    std::string data = line + "\n";
    ASSERT_EQ(::write(to_server_[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  }
  void Call(const json& id, const std::string& tool, const json& arguments) {
    Send(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
              {"params", {{"name", tool}, {"arguments", arguments}}}}
             .dump());
  }
  void Cancel(const json& id) {
    Send(json{{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", id}}}}.dump());
  }

  /// The next message, or null once the server has closed its output.
  json Next() {
    for (;;) {
      auto newline = pending_.find('\n');
      if (newline != std::string::npos) {
        std::string line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        return json::parse(line);
      }
      pollfd fd{from_server_[0], POLLIN, 0};
      if (::poll(&fd, 1, 20000) <= 0) {
        ADD_FAILURE() << "no message from the server";
        return nullptr;
      }
      char buffer[65536];
      ssize_t n = ::read(from_server_[0], buffer, sizeof buffer);
      if (n <= 0) return nullptr;
      pending_.append(buffer, static_cast<size_t>(n));
    }
  }
  /// The next message, which must be an answer to `id`.
  json AnswerTo(const json& id) {
    json message = Next();
    EXPECT_EQ(message.value("id", json()), id) << message.dump();
    return message;
  }

  void CloseInput() {
    if (to_server_[1] >= 0) ::close(to_server_[1]);
    to_server_[1] = -1;
  }
  void CloseClientOutputEnd() {
    ::close(from_server_[0]);
    from_server_[0] = -1;
  }
  void Stop() { stop_.request_stop(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  bool served() const { return served_; }

 private:
  McpServer server_;
  int to_server_[2] = {-1, -1};
  int from_server_[2] = {-1, -1};
  std::stop_source stop_;
  std::thread thread_;
  std::atomic<bool> served_{false};
  std::string pending_;
};

std::string TextOf(const json& answer) { return answer["result"]["content"][0]["text"].get<std::string>(); }

McpServerOptions Options() {
  McpServerOptions options;
  options.name = "test";
  options.version = "9.9";
  options.max_line_bytes = 1024;
  return options;
}

// Hostile input [label: hostile]
TEST(McpServerTest, AnswersBadInputAndGoesOn) {
  struct Case {
    std::string line;
    json id;
    int code;
    std::string message;  // a part of the error's message
  };
  const Case cases[] = {
      {"{oops", nullptr, kParseError, "Parse error"},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", nullptr, kInvalidRequest, "batch"},
      {R"("ping")", nullptr, kInvalidRequest, ""},
      {R"({"jsonrpc":"1.0","id":2,"method":"ping"})", 2, kInvalidRequest, "jsonrpc"},
      {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", nullptr, kInvalidRequest, "id"},
      {std::string(2000, ' ') + "{}", nullptr, kInvalidRequest, "exceeds"},
      {R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})", 3, kMethodNotFound, ""},
      {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"nope"}})", 4, kInvalidParams,
       "Unknown tool: nope"},
      {R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{}})", 5, kInvalidParams, "name"},
      {R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"echo","arguments":[1]}})", 6,
       kInvalidParams, "arguments"},
  };
  Gate gate;
  Session session(Options(), gate);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 80));
    session.Send(c.line);
    json answer = session.Next();
    EXPECT_EQ(answer["id"], c.id);
    EXPECT_EQ(answer["error"]["code"], c.code);
    EXPECT_NE(answer["error"]["message"].get<std::string>().find(c.message), std::string::npos);
  }
  // A response (this server never asks) and notifications get no answer.
  session.Send(R"({"jsonrpc":"2.0","id":7,"result":{}})");
  session.Send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  session.Send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":99}})");
  session.Send(R"({"jsonrpc":"2.0","id":"p","method":"ping"})");
  EXPECT_EQ(session.AnswerTo("p")["result"], json::object());
}

TEST(McpServerTest, WrongArgumentTypesAreToolErrors) {
  Gate gate;
  Session session(Options(), gate);
  session.Call(1, "echo", {{"tag", 5}});
  json answer = session.AnswerTo(1);
  EXPECT_EQ(TextOf(answer), "Invalid arguments for 'echo': 'tag' must be a string.");
  EXPECT_EQ(answer["result"]["isError"], true);
  session.Call(2, "echo", {{"tag", "fine"}, {"unknown", 1}});
  answer = session.AnswerTo(2);
  EXPECT_EQ(TextOf(answer), "fine");
  EXPECT_FALSE(answer["result"].contains("isError"));
}

TEST(McpServerTest, InitializeNegotiatesTheVersionAndOffersToolsOnly) {
  struct Case {
    json asked;
    std::string answered;
  };
  const Case cases[] = {{"2025-06-18", "2025-06-18"}, {"2024-11-05", "2024-11-05"},
                        {"2099-01-01", "2025-11-25"}, {nullptr, "2025-11-25"}};
  Gate gate;
  Session session(Options(), gate);
  int id = 0;
  for (const auto& c : cases) {
    json params = {{"capabilities", json::object()}};
    if (!c.asked.is_null()) params["protocolVersion"] = c.asked;
    session.Send(json{{"jsonrpc", "2.0"}, {"id", ++id}, {"method", "initialize"}, {"params", params}}.dump());
    json result = session.AnswerTo(id)["result"];
    EXPECT_EQ(result["protocolVersion"], c.answered);
    EXPECT_EQ(result["capabilities"], json({{"tools", json::object()}}));
    EXPECT_EQ(result["serverInfo"], json({{"name", "test"}, {"version", "9.9"}}));
  }
}

TEST(McpServerTest, OverlappingCallsAnswerUnderTheirOwnIdsWhilePingsGoAhead) {
  Gate gate;
  Session session(Options(), gate);
  for (int i = 0; i < 10; ++i) session.Call(i % 2 ? json(i) : json("s" + std::to_string(i)), "gate", {{"tag", "t" + std::to_string(i)}});
  ASSERT_TRUE(gate.WaitUntil([&] { return gate.entered.size() == 10; })) << "the calls did not run at once";
  // Every call is blocked: a ping and a listing are answered anyway.
  session.Send(R"({"jsonrpc":"2.0","id":"ping","method":"ping"})");
  session.AnswerTo("ping");
  session.Send(R"({"jsonrpc":"2.0","id":"list","method":"tools/list"})");
  EXPECT_EQ(session.AnswerTo("list")["result"]["tools"].size(), 5u);
  gate.Permit(10);
  std::map<std::string, std::string> answers;
  for (int i = 0; i < 10; ++i) {
    json answer = session.Next();
    answers[answer["id"].dump()] = TextOf(answer);
  }
  for (int i = 0; i < 10; ++i) {
    json id = i % 2 ? json(i) : json("s" + std::to_string(i));
    EXPECT_EQ(answers[id.dump()], "t" + std::to_string(i)) << id;
  }
}

TEST(McpServerTest, CallsBeyondTheLimitWaitInArrivalOrder) {
  McpServerOptions options = Options();
  options.max_concurrent_calls = 2;
  Gate gate;
  Session session(options, gate);
  for (const char* tag : {"a", "b", "c", "d"}) session.Call(tag, "gate", {{"tag", tag}});
  ASSERT_TRUE(gate.WaitUntil([&] { return gate.entered.size() == 2; }));
  // The first two run side by side, so either may enter first.
  {
    std::lock_guard lock(gate.mutex);
    std::sort(gate.entered.begin(), gate.entered.end());
  }
  gate.Permit(1);
  ASSERT_TRUE(gate.WaitUntil([&] { return gate.entered.size() == 3; }));
  gate.Permit(1);
  ASSERT_TRUE(gate.WaitUntil([&] { return gate.entered.size() == 4; }));
  gate.Permit(2);
  for (int i = 0; i < 4; ++i) session.Next();
  EXPECT_EQ(gate.entered, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(gate.peak, 2);
}

TEST(McpServerTest, CancelledCallsGetNoAnswer) {
  McpServerOptions options = Options();
  options.max_concurrent_calls = 1;
  Gate gate;
  Session session(options, gate);
  session.Call(5, "wait", {{"tag", "running"}});
  ASSERT_TRUE(gate.WaitUntil([&] { return gate.entered.size() == 1; }));
  session.Call("queued", "echo", {{"tag", "never"}});  // waits for the only slot
  session.Cancel("queued");
  session.Cancel("5");  // the string "5" is not the call 5
  session.Cancel(5);
  ASSERT_TRUE(gate.WaitUntil([&] { return gate.cancelled == 1; }));
  session.Call(6, "echo", {{"tag", "next"}});
  EXPECT_EQ(TextOf(session.AnswerTo(6)), "next");
  session.CloseInput();
  session.Join();
  EXPECT_EQ(session.Next(), nullptr) << "a cancelled call answered";
}

TEST(McpServerTest, ExceptionsFromToolsBecomeErrorResults) {
  Gate gate;
  ::testing::internal::CaptureStderr();
  {
    Session session(Options(), gate);
    session.Call(1, "boom", json::object());
    json first = session.AnswerTo(1);
    EXPECT_EQ(TextOf(first), "An error occurred invoking 'boom'.");
    EXPECT_EQ(first["result"]["isError"], true);
    session.Call(2, "oom", json::object());
    EXPECT_EQ(TextOf(session.AnswerTo(2)), "An error occurred invoking 'oom'.");
    session.Call(3, "echo", {{"tag", "alive"}});
    EXPECT_EQ(TextOf(session.AnswerTo(3)), "alive");
  }
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("drov: warning: "), std::string::npos) << log;
  EXPECT_NE(log.find("kaput"), std::string::npos) << log;
}

TEST(McpServerTest, EndOfInputLetsRunningCallsAnswerThenCancelsTheRest) {
  McpServerOptions options = Options();
  options.drain_timeout = 300ms;
  Gate gate;
  Session session(options, gate);
  session.Call("finishes", "gate", {{"tag", "late"}});
  session.Call("hangs", "wait", json::object());
  ASSERT_TRUE(gate.WaitUntil([&] { return gate.entered.size() == 2; }));
  session.CloseInput();
  gate.Permit(1);
  EXPECT_EQ(TextOf(session.AnswerTo("finishes")), "late");
  session.Join();
  EXPECT_TRUE(session.served());
  EXPECT_EQ(gate.cancelled, 1);
  EXPECT_EQ(session.Next(), nullptr);
}

TEST(McpServerTest, StopCancelsRunningCallsAtOnce) {
  McpServerOptions options = Options();
  options.drain_timeout = 60s;
  Gate gate;
  Session session(options, gate);
  session.Call(1, "wait", json::object());
  ASSERT_TRUE(gate.WaitUntil([&] { return gate.entered.size() == 1; }));
  const auto started = std::chrono::steady_clock::now();
  session.Stop();  // input stays open
  session.Join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "waited for the drain period";
  EXPECT_EQ(gate.cancelled, 1);
  EXPECT_EQ(session.Next(), nullptr);
}

TEST(McpServerTest, AFailedWriteEndsTheSessionLikeEndOfInput) {
  McpServerOptions options = Options();
  options.drain_timeout = 100ms;
  Gate gate;
  Session session(options, gate);
  session.CloseClientOutputEnd();
  session.Send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
  session.Join();  // returns although the input is still open
  EXPECT_TRUE(session.served());
}

}  // namespace
}  // namespace drov::infrastructure::mcp::protocol

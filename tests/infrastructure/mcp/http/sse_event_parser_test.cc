#include "infrastructure/mcp/http/sse_event_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drov::infrastructure::mcp::http {
namespace {

struct Seen {
  std::string type, data, id;
  friend bool operator==(const Seen&, const Seen&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "{" << s.type << "|" << s.data << "|" << s.id << "}";
  }
};

std::vector<Seen> Parse(const std::vector<std::string>& chunks, SseEventParser& parser) {
  std::vector<Seen> seen;
  for (const auto& chunk : chunks) {
    EXPECT_EQ(parser.Feed(chunk, [&](const SseEvent& e) {
      seen.push_back({e.type, e.data, e.id});
      return true;
    }), SseFeedStatus::kOk);
  }
  return seen;
}

// Hostile input, the whole suite [label: hostile]
TEST(SseEventParserTest, ReadsEventsHoweverTheStreamIsCut) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<Seen> events;
  };
  const Case cases[] = {
      {"one event", {"data: {\"a\":1}\n\n"}, {{"message", "{\"a\":1}", ""}}},
      {"multi-line data joined with LF", {"data: one\ndata: two\ndata:\n\n"}, {{"message", "one\ntwo\n", ""}}},
      {"comments and unknown fields ignored", {": keep-alive\nfoo: bar\ndata: x\n\n"}, {{"message", "x", ""}}},
      {"CR LF lines", {"event: endpoint\r\ndata: /message?s=1\r\n\r\n"}, {{"endpoint", "/message?s=1", ""}}},
      {"CR LF cut between CR and LF", {"data: a\r", "\n\r", "\n"}, {{"message", "a", ""}}},
      {"lone CR ends lines", {"data: a\rdata: b\r\r"}, {{"message", "a\nb", ""}}},
      {"only one space after the colon is dropped", {"data:  two spaces\n\n"}, {{"message", " two spaces", ""}}},
      {"no colon: the whole line is the field", {"data\n\n"}, {{"message", "", ""}}},
      {"id carries to later events", {"id: 7\ndata: a\n\ndata: b\n\n"}, {{"message", "a", "7"}, {"message", "b", "7"}}},
      {"empty data (priming) is still an event", {"id: p1\ndata: \n\n"}, {{"message", "", "p1"}}},
      {"blank line without data dispatches nothing", {"event: x\n\ndata: y\n\n"}, {{"message", "y", ""}}},
      {"byte-order mark skipped, even when cut", {"\xEF\xBB", "\xBF" "data: z\n\n"}, {{"message", "z", ""}}},
      {"bytes cut anywhere", {"da", "ta: he", "llo\n", "\n"}, {{"message", "hello", ""}}},
      {"unterminated event not dispatched", {"data: half\n"}, {}},
  };
  for (const auto& c : cases) {
    SseEventParser parser(1024);
    EXPECT_EQ(Parse(c.chunks, parser), c.events) << c.name;
  }
}

TEST(SseEventParserTest, KeepsIdAndRetryForReconnection) {
  using namespace std::string_literals;
  struct Case {
    std::string input;
    std::string last_id;
    std::optional<long> retry_ms;
  };
  const Case cases[] = {
      {"id: a\nretry: 2500\ndata: \n\n", "a", 2500},
      {"retry: 12x\ndata: d\n\n", "", std::nullopt},     // not all digits
      {"id: a\nid: b\0c\ndata: d\n\n"s, "a", std::nullopt},  // an id with NUL is ignored
      {"id: a\nid\ndata: d\n\n", "", std::nullopt},        // an empty id resets
  };
  for (const auto& c : cases) {
    SseEventParser parser(1024);
    Parse({c.input}, parser);
    EXPECT_EQ(parser.last_event_id(), c.last_id) << c.input;
    EXPECT_EQ(parser.retry() ? std::optional<long>(parser.retry()->count()) : std::nullopt, c.retry_ms) << c.input;
  }
}

TEST(SseEventParserTest, StopsWhenTheHandlerSaysSoAndRefusesOversizedEvents) {
  SseEventParser parser(1024);
  int calls = 0;
  EXPECT_EQ(parser.Feed("data: a\n\ndata: b\n\n", [&](const SseEvent&) { return ++calls < 1; }),
            SseFeedStatus::kStopped);
  EXPECT_EQ(calls, 1);

  SseEventParser small(8);
  EXPECT_EQ(small.Feed("data: 0123456789", [](const SseEvent&) { return true; }), SseFeedStatus::kTooLarge);
  SseEventParser lines(12);
  EXPECT_EQ(lines.Feed("data: 1234\ndata: 5678\ndata: 9012\n", [](const SseEvent&) { return true; }),
            SseFeedStatus::kTooLarge);
}

}  // namespace
}  // namespace drov::infrastructure::mcp::http

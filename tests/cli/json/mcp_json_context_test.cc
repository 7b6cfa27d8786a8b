/*
 * Pins down the exact JSON text that McpJsonContext produces for MCP records: member names and
 * order, indentation, nulls, escapes, times and numbers. The tests build records in memory and
 * pass them to Serialize, then compare the whole document or, in the tables of cases, search it
 * for one member. One test sends a large record through Print and checks that the file holds the
 * same text as Serialize. The tests share no state and can run in any order.
 */
#include "cli/json/mcp_json_context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace drov::cli::json {
namespace {

namespace dm = domain::mcp;
using std::chrono::milliseconds;

// Builds an instant with a zero offset from UTC. `extra` adds ticks of 100 nanoseconds, for times
// finer than the milliseconds of the first argument.
common::DateTimeOffset At(int64_t unix_ms, common::Ticks extra = common::Ticks(0)) {
  return {common::FromUnixMilliseconds(unix_ms) + extra, 0};
}

// Shows the difference between empty and absent: an empty list prints as [], while a list that was
// never set prints as null. An empty list at the top level is just the two brackets.
TEST(McpJsonContextTest, WorkedExampleLayout) {
  dm::McpSchemaManifest manifest{{}, std::vector<dm::McpSchemaError>{
                                         {"(config)", "SchemaUnavailable", "Failed to load server configuration."}}};
  EXPECT_EQ(McpJsonContext::Serialize(manifest),
            "{\n"
            "  \"servers\": [],\n"
            "  \"errors\": [\n"
            "    {\n"
            "      \"serverName\": \"(config)\",\n"
            "      \"code\": \"SchemaUnavailable\",\n"
            "      \"message\": \"Failed to load server configuration.\"\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(McpJsonContext::Serialize(dm::McpSchemaManifest{}), "{\n  \"servers\": [],\n  \"errors\": null\n}");
  EXPECT_EQ(McpJsonContext::Serialize(std::vector<McpServerListItemJson>{}), "[]");
}

TEST(McpJsonContextTest, ResultWithNestedRecordsDatesAndDurations) {
  // Leaves several members unset on purpose. They must appear as null, or for the raw response as
  // the text {}, and not be left out of the document.
  dm::McpResult failed;
  failed.server_name = "s";
  failed.tool_name = "t";
  failed.latency = {At(1767225600000), common::Ticks(0)};  // 2026-01-01T00:00:00Z
  failed.is_error = true;
  failed.error = dm::McpProxyError{"Timeout", "took too long", "s", std::nullopt};
  EXPECT_EQ(McpJsonContext::Serialize(failed),
            "{\n"
            "  \"serverName\": \"s\",\n"
            "  \"toolName\": \"t\",\n"
            "  \"rawResponse\": {\n"
            "    \"rawJson\": \"{}\"\n"
            "  },\n"
            "  \"compressedResponse\": \"\",\n"
            "  \"latency\": {\n"
            "    \"startedAt\": \"2026-01-01T00:00:00+00:00\",\n"
            "    \"elapsed\": \"00:00:00\"\n"
            "  },\n"
            "  \"isError\": true,\n"
            "  \"error\": {\n"
            "    \"code\": \"Timeout\",\n"
            "    \"message\": \"took too long\",\n"
            "    \"serverName\": \"s\",\n"
            "    \"toolName\": null\n"
            "  },\n"
            "  \"structuredContent\": null,\n"
            "  \"meta\": null\n"
            "}");

  struct TimeCase {
    common::DateTimeOffset started;
    common::Ticks elapsed;
    const char* started_text;
    const char* elapsed_text;
  };
  // Dates drop trailing zeros from the fraction, so 120 ms prints as .12, while durations print
  // either seven digits or none: 1500 ms gives 00:00:01.5000000. From 24 hours on, a day count
  // comes first, so 26 hours is 1.02:00:00. In the last case the offset of 120 minutes moves the
  // clock time to 02:00 without changing the instant, and a negative duration gets a leading
  // minus.
  const TimeCase cases[] = {
      {At(1767225600120), milliseconds(1500), "2026-01-01T00:00:00.12+00:00", "00:00:01.5000000"},
      {At(1767225600000, common::Ticks(1)), std::chrono::hours(26), "2026-01-01T00:00:00.0000001+00:00",
       "1.02:00:00"},
      {{common::FromUnixMilliseconds(1767225600000), 120}, -common::Ticks(1), "2026-01-01T02:00:00+02:00",
       "-00:00:00.0000001"},
  };
  for (const TimeCase& c : cases) {
    const std::string doc = McpJsonContext::Serialize(dm::McpResult{"a", "b", {"[]"}, "x", {c.started, c.elapsed}, false, std::nullopt});
    // The closing quote is part of the search text, so extra digits after the expected value would
    // not match.
    EXPECT_NE(doc.find(std::string("\"startedAt\": \"") + c.started_text + "\""), std::string::npos) << doc;
    EXPECT_NE(doc.find(std::string("\"elapsed\": \"") + c.elapsed_text + "\""), std::string::npos) << doc;
    EXPECT_NE(doc.find("\"error\": null"), std::string::npos);
  }
}

TEST(McpJsonContextTest, EscapesToPlainAscii) {
  const McpToolListEntryJson entry{"s", "t", "a<b> & \"c\" 'd' +e `f` caf\xC3\xA9 \xF0\x9F\x98\x80 \\n\n"};
  EXPECT_EQ(McpJsonContext::Serialize(std::vector<McpToolListEntryJson>{entry}),
            "[\n  {\n    \"serverName\": \"s\",\n    \"toolName\": \"t\",\n"
            "    \"description\": \"a\\u003Cb\\u003E \\u0026 \\u0022c\\u0022 \\u0027d\\u0027 \\u002Be \\u0060f\\u0060 "
            "caf\\u00E9 \\uD83D\\uDE00 \\\\n\\n\"\n  }\n]");
  // A payload is a string, not spliced JSON: one line per member stays one.
  const std::string tool = McpJsonContext::Serialize(dm::McpToolSchema{"n", "", {R"({"a":"x\ny"})"}});
  // The payload holds a backslash followed by the letter n, not a line break. Only the backslash
  // is escaped, which gives two backslashes and an n.
  EXPECT_EQ(tool,
            "{\n  \"name\": \"n\",\n  \"description\": \"\",\n  \"inputSchema\": {\n"
            "    \"rawJson\": \"{\\u0022a\\u0022:\\u0022x\\\\ny\\u0022}\"\n  },\n"
            "  \"title\": null,\n  \"annotations\": null,\n  \"outputSchema\": null\n}");
}

// A document printed as it is written is the document, however its long
// strings are cut into pieces on the way.
TEST(McpJsonContextTest, PrintedDocumentsAreTheSerializedOnes) {
  dm::McpResult result;
  result.server_name = "s";
  result.tool_name = "t";
  std::string text;
  // Gives about 3.5 MB of text in a pattern that repeats every 82 bytes, 16 + 6 × 11. Cuts at a
  // round interval such as 4096 bytes therefore land at shifting points of the pattern, some of
  // them inside a character of several bytes.
  for (int i = 0; i < 300000; ++i) text += i % 7 == 0 ? "caf\xC3\xA9 \xF0\x9F\x98\x80 <\"\\>\n" : "plain text ";
  result.raw_response.raw_json = text;
  result.compressed_response = text;
  result.structured_content = dm::JsonPayload{R"({"a":1})"};
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  McpJsonContext::Print(file, result);
  // A stream opened for both must be repositioned between writing and reading. This also flushes
  // what Print left in the buffer.
  std::rewind(file);
  std::string printed;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) printed.append(buffer, n);
  std::fclose(file);
  // Print ends the document with one newline, which Serialize does not add.
  EXPECT_EQ(printed, McpJsonContext::Serialize(result) + "\n");
}

TEST(McpJsonContextTest, ScoresInShortestRoundTripForm) {
  struct Case {
    double score;
    const char* text;
  };
  // Whole numbers lose their fraction, so 1.0 prints as 1, and very small ones switch to an
  // exponent with a capital E and two digits: 0.00005 becomes 5E-05. The 16 digits of
  // 0.9333333333333333 must all survive, as fewer would read back as another double.
  const Case cases[] = {{1.0, "1"}, {0.75, "0.75"}, {0.9333333333333333, "0.9333333333333333"}, {0.00005, "5E-05"},
                        {1.6, "1.6"}};
  for (const Case& c : cases) {
    const std::string doc = McpJsonContext::Serialize(std::vector<dm::McpToolSearchResult>{{"s", "t", "d", c.score}});
    // The newline after the number marks the end of the value, so an expected 1 cannot be
    // satisfied by 1.6. It also requires the score to be the last member, with no comma behind it.
    EXPECT_NE(doc.find(std::string("\"score\": ") + c.text + "\n"), std::string::npos) << doc;
  }
}

// A failed check carries its message and a passed one an explicit null, so `error` is present in
// both. The server's name keeps the case it was given in.
TEST(McpJsonContextTest, CliRecords) {
  EXPECT_EQ(McpJsonContext::Serialize(AuthCheckResult{"API", "unknown", false, "Auth check failed for 'API'."}),
            "{\n  \"server\": \"API\",\n  \"authMode\": \"unknown\",\n  \"passed\": false,\n"
            "  \"error\": \"Auth check failed for \\u0027API\\u0027.\"\n}");
  EXPECT_EQ(McpJsonContext::Serialize(AuthCheckResult{"api", "BearerAuth", true, std::nullopt}),
            "{\n  \"server\": \"api\",\n  \"authMode\": \"BearerAuth\",\n  \"passed\": true,\n  \"error\": null\n}");
}

}  // namespace
}  // namespace drov::cli::json

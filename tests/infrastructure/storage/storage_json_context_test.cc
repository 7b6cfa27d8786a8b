#include "infrastructure/storage/storage_json_context.h"

#include <gtest/gtest.h>

namespace drov::infrastructure::storage {
namespace {

using domain::runner::CommandMetricsRecord;
using domain::sessions::SessionStats;

TEST(StorageJsonContextTest, SessionStatsDocuments) {
  std::string fresh = StorageJsonContext::Serialize(SessionStats{});
  EXPECT_EQ(fresh, R"({"toolCallCount":0,"fileTouchCount":0,"tokensSaved":0})");
  EXPECT_EQ(fresh.size(), 54u);
  EXPECT_EQ(StorageJsonContext::Serialize(SessionStats{3, 1, 1200}).size(), 57u);
  EXPECT_EQ(StorageJsonContext::Serialize(SessionStats{-1, 0, int64_t{1} << 40}),
            R"({"toolCallCount":-1,"fileTouchCount":0,"tokensSaved":1099511627776})");
  EXPECT_EQ(StorageJsonContext::Serialize(nullptr), "null");
}

TEST(StorageJsonContextTest, ReadingSessionStats) {
  struct Case {
    const char* json;
    std::optional<SessionStats> expected;
  };
  const Case cases[] = {
      {R"({"toolCallCount":3,"fileTouchCount":1,"tokensSaved":1200})", SessionStats{3, 1, 1200}},
      {R"({"tokensSaved":5})", SessionStats{0, 0, 5}},
      {R"({"ToolCallCount":9})", SessionStats{}},
      {R"({"other":{"deep":[1,2]},"toolCallCount":2} )", SessionStats{2, 0, 0}},
      {R"({"tokensSaved":9007199254740993})", SessionStats{0, 0, 9007199254740993}},
      {"null", std::nullopt},
      {" \n null \t", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StorageJsonContext::DeserializeSessionStats(c.json), c.expected) << c.json;
  }
}

TEST(StorageJsonContextTest, RefusedSessionStats) {
  const char* refused[] = {
      R"({"toolCallCount":"2"})",        // number in a string
      R"({"toolCallCount":null})",       // null for a number
      R"({"toolCallCount":true})",       // boolean
      R"({"toolCallCount":2.5})",        // fraction
      R"({"toolCallCount":2147483648})", // beyond 32 bits
      R"({"tokensSaved":1e3})",          // not an integer literal
      R"({"toolCallCount":1,})",         // trailing comma
      R"({"toolCallCount":1} // note)",  // comment
      R"({"toolCallCount":1} {})",       // a second value
      "[1,2,3]",
      "",
      "not json",
  };
  for (const char* json : refused) {
    EXPECT_THROW(StorageJsonContext::DeserializeSessionStats(json), StorageJsonError) << json;
  }
}

TEST(StorageJsonContextTest, CommandMetricsDocument) {
  CommandMetricsRecord record;
  record.id = common::Guid::Parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
  record.session_id = common::Guid();
  record.recorded_at = *common::ParseIso8601("2026-01-02T03:04:05.5000000+00:00");
  record.command = "echo \"<a&b>\" 'x' + `y` \xC3\xA9";
  record.exit_code = -1;
  record.duration_ms = 12;
  record.original_tokens = 100;
  record.compressed_tokens = 40;
  record.reducer_id = "passthrough";
  EXPECT_EQ(StorageJsonContext::Serialize(record),
            R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
            R"("sessionId":"00000000-0000-0000-0000-000000000000",)"
            R"("recordedAt":"2026-01-02T03:04:05.5+00:00",)"
            R"("command":"echo \u0022\u003Ca\u0026b\u003E\u0022 \u0027x\u0027 \u002B \u0060y\u0060 \u00E9",)"
            R"("exitCode":-1,"durationMs":12,"originalTokens":100,"compressedTokens":40,)"
            R"("reducerId":"passthrough","teeArtifactId":null})");

  record.tee_artifact_id = common::Guid::Parse("11111111-2222-3333-4444-555555555555");
  record.recorded_at = *common::ParseIso8601("2026-01-02T03:04:05.0000000+00:00");
  std::string json = StorageJsonContext::Serialize(record);
  EXPECT_NE(json.find(R"("recordedAt":"2026-01-02T03:04:05+00:00")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("teeArtifactId":"11111111-2222-3333-4444-555555555555"})"), std::string::npos) << json;
}

TEST(StorageJsonContextTest, EvidenceDocumentsPutTheKindFirstAndTheBaseLast) {
  domain::sessions::ToolCallRecord call;
  call.tool_name = "drov_shell";
  call.args = R"({"command":"grep \"a\" <in"})";
  call.args_hash = "ab";
  call.result = "line1\nline2\t\x01";
  call.output_hash = "cd";
  call.duration_ms = 42;
  call.id = common::Guid::Parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  call.session_id = common::Guid();
  call.recorded_at = *common::ParseIso8601("2026-01-02T03:04:05.1230000+00:00");
  EXPECT_EQ(StorageJsonContext::Serialize(call),
            R"({"kind":"ToolCall","toolName":"drov_shell",)"
            R"("args":"{\u0022command\u0022:\u0022grep \\\u0022a\\\u0022 \u003Cin\u0022}",)"
            R"("argsHash":"ab","result":"line1\nline2\t\u0001","outputHash":"cd","durationMs":42,)"
            R"("id":"0f8fad5b-d9cb-469f-a165-70867728950e","sessionId":"00000000-0000-0000-0000-000000000000",)"
            R"("recordedAt":"2026-01-02T03:04:05.123+00:00"})");

  domain::sessions::FileTouchRecord touch;
  touch.path = "a/b.cs";
  touch.operation = "read";
  touch.id = call.id;
  touch.session_id = call.id;
  touch.recorded_at = call.recorded_at;
  EXPECT_EQ(StorageJsonContext::Serialize(touch),
            R"({"kind":"FileTouch","path":"a/b.cs","operation":"read","hash":null,)"
            R"("id":"0f8fad5b-d9cb-469f-a165-70867728950e","sessionId":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
            R"("recordedAt":"2026-01-02T03:04:05.123+00:00"})");
}

}  // namespace
}  // namespace drov::infrastructure::storage

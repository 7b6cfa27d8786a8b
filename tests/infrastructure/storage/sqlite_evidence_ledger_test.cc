/*
 * Checks how the evidence ledger stores tool calls and command metrics, and what becomes of its
 * failures. A record passes the schema gate and is then inserted, unless its id is already there.
 * The three ways to fail are kept apart: a storage error turns into a debug log line, a failed
 * gate makes the call do nothing without a word, and cancellation is thrown to the caller. The
 * tests read the tables directly and capture stderr to see the log.
 */
#include "infrastructure/storage/sqlite_evidence_ledger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/cancellation.h"
#include "common/log.h"
#include "infrastructure/storage/storage_test_support.h"
#include "infrastructure/storage/storage_values.h"
#include "test_support.h"

namespace drov::infrastructure::storage {
namespace {

using common::Guid;
using domain::runner::CommandMetricsRecord;
using domain::sessions::ToolCallRecord;
using drov::testing::ExecSql;
using drov::testing::QueryColumn;
using drov::testing::QueryOne;
using drov::testing::TempDir;
using ::testing::HasSubstr;

// Id and time are fixed so that the row and its JSON can be compared as exact text. The session id
// keeps its default, which is stored as all zeros, and args holds quotes, backslashes and a > to
// exercise the escaping.
ToolCallRecord ToolCall() {
  ToolCallRecord record;
  record.id = Guid::Parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  record.recorded_at = ParseStorageTime("2026-01-02T03:04:05.5000000+00:00");
  record.tool_name = "drov_shell";
  record.args = "{\"command\":\"echo \\\"hi\\\" > out\"}";
  record.duration_ms = 12;
  return record;
}

// Sets no id: each record gets a different one by default, which the tests rely on when they store
// two. The duration of 5000000000 ms is beyond 32 bits, and the time uses the last of its seven
// decimals, so a loss of range or precision would show.
CommandMetricsRecord Metrics() {
  CommandMetricsRecord record;
  record.session_id = Guid::NewGuid();
  record.recorded_at = ParseStorageTime("2026-01-02T03:04:05.0000001+00:00");
  record.command = "git status";
  record.exit_code = -1;
  record.duration_ms = 5'000'000'000;
  record.original_tokens = 120;
  record.compressed_tokens = 30;
  record.reducer_id = "git";
  return record;
}

/// Runs `record` with Debug logging on and returns what it logged.
template <typename Record>
std::string LoggedWhile(Record record) {
  // Debug has to be on before the call, since the messages looked for are logged at that level.
  // Warning is set again afterwards so that later tests do not log more than they expect.
  common::SetMinimumLogLevel(common::LogLevel::kDebug);
  ::testing::internal::CaptureStderr();
  record();
  std::string log = ::testing::internal::GetCapturedStderr();
  common::SetMinimumLogLevel(common::LogLevel::kWarning);
  return log;
}

class EvidenceLedgerTest : public ::testing::Test {
 protected:
  std::string Db() const { return options_.DatabasePath(); }

  TempDir dir_;
  DrovDataOptions options_{(dir_.path() / "data").string()};
  SqliteSchemaInitializer gate_{options_};
  SqliteEvidenceLedger ledger_{options_, gate_};
};

TEST_F(EvidenceLedgerTest, ToolCallIsStoredOnceWithItsDocument) {
  ToolCallRecord first = ToolCall();
  ToolCallRecord second = first;
  // Same id but another tool name: the first write wins, so the stored document must still say
  // drov_shell.
  second.tool_name = "drov_read";
  ledger_.RecordToolCall(first, {});
  ledger_.RecordToolCall(second, {});

  EXPECT_EQ(QueryOne(Db(), "SELECT COUNT(*) FROM evidence_records"), "1");
  EXPECT_EQ(QueryOne(Db(), "SELECT id || '|' || session_id || '|' || recorded_at || '|' || kind FROM evidence_records"),
            "0f8fad5b-d9cb-469f-a165-70867728950e|00000000-0000-0000-0000-000000000000|"
            "2026-01-02T03:04:05.5000000+00:00|ToolCall");
  EXPECT_EQ(QueryOne(Db(), "SELECT payload_json FROM evidence_records"),
            "{\"kind\":\"ToolCall\",\"toolName\":\"drov_shell\","
            "\"args\":\"{\\u0022command\\u0022:\\u0022echo \\\\\\u0022hi\\\\\\u0022 \\u003E out\\u0022}\","
            "\"argsHash\":\"\",\"result\":\"\",\"outputHash\":\"\",\"durationMs\":12,"
            "\"id\":\"0f8fad5b-d9cb-469f-a165-70867728950e\","
            "\"sessionId\":\"00000000-0000-0000-0000-000000000000\","
            "\"recordedAt\":\"2026-01-02T03:04:05.5+00:00\"}");
}

TEST_F(EvidenceLedgerTest, CommandMetricsAreStoredColumnByColumn) {
  CommandMetricsRecord without_artifact = Metrics();
  CommandMetricsRecord with_artifact = Metrics();
  // Given in upper case; the column must hold the lower-case form.
  with_artifact.tee_artifact_id = Guid::Parse("ABCDEF00-0000-0000-0000-000000000001");
  ledger_.RecordCommandMetrics(without_artifact, {});
  ledger_.RecordCommandMetrics(with_artifact, {});
  ledger_.RecordCommandMetrics(with_artifact, {});  // same id: ignored

  // In SQL, joining text with NULL gives NULL, so the optional artifact id goes through ifnull;
  // without it the whole line would be lost for the record that has none.
  const std::string columns =
      "SELECT session_id || '|' || recorded_at || '|' || command || '|' || exit_code || '|' || "
      "duration_ms || '|' || original_tokens || '|' || compressed_tokens || '|' || reducer_id || '|' || "
      "ifnull(tee_artifact_id, 'NULL') FROM command_metrics WHERE id = '";
  const std::string common_part = "|2026-01-02T03:04:05.0000001+00:00|git status|-1|5000000000|120|30|git|";
  EXPECT_EQ(QueryOne(Db(), columns + without_artifact.id.ToStringD() + "'"),
            without_artifact.session_id.ToStringD() + common_part + "NULL");
  EXPECT_EQ(QueryOne(Db(), columns + with_artifact.id.ToStringD() + "'"),
            with_artifact.session_id.ToStringD() + common_part + "abcdef00-0000-0000-0000-000000000001");
  EXPECT_EQ(QueryOne(Db(), "SELECT COUNT(*) FROM command_metrics"), "2");
}

TEST_F(EvidenceLedgerTest, StorageFailuresAreAbsorbedAndLoggedAtDebug) {
  ASSERT_TRUE(gate_.Init().IsOk());
  // Dropped after the gate has passed, so the failure comes from the inserts and not from the
  // schema check.
  ExecSql(Db(), "DROP TABLE evidence_records; DROP TABLE command_metrics;");
  const std::string log = LoggedWhile([&] {
    ledger_.RecordToolCall(ToolCall(), {});
    ledger_.RecordCommandMetrics(Metrics(), {});
  });
  EXPECT_THAT(log, HasSubstr("Failed to record tool call evidence"));
  EXPECT_THAT(log, HasSubstr("Failed to record command metrics"));
  // SQLite's own message has to reach the log too, not just the ledger's wording.
  EXPECT_THAT(log, HasSubstr("no such table"));
}

TEST(EvidenceLedgerGateTest, FailedGateWritesAndLogsNothing) {
  TempDir dir;
  DrovDataOptions options{(dir.path() / "data").string()};
  {
    SqliteSchemaInitializer creator(options);
    ASSERT_TRUE(creator.Init().IsOk());
    // Changes the stored metadata so that the next initialiser turns the database down, while both
    // tables stay in place and can be counted at the end.
    ExecSql(options.DatabasePath(), "UPDATE schema_metadata SET value = '4';");
  }
  // A new initialiser is needed to meet the changed value, as the first one had already succeeded.
  SqliteSchemaInitializer gate(options);
  SqliteEvidenceLedger ledger(options, gate);
  const std::string log = LoggedWhile([&] {
    ledger.RecordToolCall(ToolCall(), {});
    ledger.RecordCommandMetrics(Metrics(), {});
  });
  // Unlike a failed insert, a failed gate leaves no line from the ledger, even at Debug.
  EXPECT_EQ(log, "");
  EXPECT_EQ(QueryOne(options.DatabasePath(),
                     "SELECT (SELECT COUNT(*) FROM evidence_records) + (SELECT COUNT(*) FROM command_metrics)"),
            "0");
}

TEST_F(EvidenceLedgerTest, CancellationIsNotAbsorbed) {
  // The schema is prepared without the stopped token, so that the count at the end has a table to
  // read.
  ASSERT_TRUE(gate_.Init().IsOk());
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(ledger_.RecordToolCall(ToolCall(), stop.get_token()), common::OperationCanceledError);
  EXPECT_THROW(ledger_.RecordCommandMetrics(Metrics(), stop.get_token()), common::OperationCanceledError);
  EXPECT_EQ(QueryOne(Db(), "SELECT COUNT(*) FROM command_metrics"), "0");
}

}  // namespace
}  // namespace drov::infrastructure::storage

/*
 * Exercises the parse metrics repository against SQLite files in temporary directories, comparing
 * what Query returns with what plain SQL finds in the table. One schema gate stands in front of
 * the repository, so a test that plants rows by SQL has to run the gate's Init first. A row that
 * cannot be read makes Query throw, while a failed statement or a failed gate gives an empty
 * result. The last two tests give each writer its own gate and count rows once all have finished,
 * first with threads, then with forked processes.
 */
#include "infrastructure/storage/sqlite_parse_metrics_repository.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "common/log.h"
#include "infrastructure/storage/storage_test_support.h"
#include "test_support.h"

namespace drov::infrastructure::storage {
namespace {

using namespace std::chrono;
using domain::metrics::ParseMetricsRecord;
using domain::metrics::ParseTier;
using drov::testing::ExecSql;
using drov::testing::QueryOne;
using drov::testing::TempDir;
using ::testing::HasSubstr;

// Run id and arguments are fixed, so two calls with the same parameters give equal records. The
// second counts from midnight on 2 January 2026 and decides the order in time.
ParseMetricsRecord MakeRecord(std::string executable, ParseTier tier, int second) {
  ParseMetricsRecord r;
  r.run_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  r.executable = std::move(executable);
  r.arguments = "status --short";
  r.parse_tier = tier;
  r.recorded_at = sys_days{year{2026} / 1 / 2} + seconds(second);
  return r;
}

// Members are built in declaration order and each one uses those above it, so that order must be
// kept.
class ParseMetricsRepositoryTest : public ::testing::Test {
 protected:
  std::string Db() const { return options_.DatabasePath(); }

  TempDir dir_;
  DrovDataOptions options_{(dir_.path() / "data").string()};
  SqliteSchemaInitializer gate_{options_};
  SqliteParseMetricsRepository repository_{options_, gate_};
};

TEST_F(ParseMetricsRepositoryTest, RecordsRoundTripInTheirStoredForms) {
  ParseMetricsRecord with_filter = MakeRecord("git", ParseTier::Passthrough, 1);
  with_filter.filter_id = "git-status";
  // The half second shows how fractions are stored: 1 s plus 500 ms becomes 00:00:01.5000000 with
  // seven digits and a numeric offset.
  with_filter.recorded_at += milliseconds(500);
  ParseMetricsRecord without_filter = MakeRecord("dotnet", ParseTier::Degraded, 2);

  repository_.Record(with_filter, {});
  repository_.Record(without_filter, {});

  EXPECT_EQ(QueryOne(Db(), "SELECT parse_tier || '|' || filter_id || '|' || recorded_at FROM parse_metrics WHERE executable='git'"),
            "Passthrough|git-status|2026-01-02T00:00:01.5000000+00:00");
  // An absent filter must be a real NULL; an empty string would pass through ifnull unchanged and
  // fail the comparison.
  EXPECT_EQ(QueryOne(Db(), "SELECT ifnull(filter_id, 'NULL') FROM parse_metrics WHERE executable='dotnet'"), "NULL");
  EXPECT_EQ(repository_.Query(10, {}), (std::vector<ParseMetricsRecord>{without_filter, with_filter}));
}

TEST_F(ParseMetricsRepositoryTest, QueryGivesTheNewestFirstUpToTheLimit) {
  // The shuffled order keeps insertion order from passing by luck: read backwards it would give 5,
  // 2, 4 instead of 5, 4, 3.
  for (int i : {3, 1, 4, 2, 5}) repository_.Record(MakeRecord("run" + std::to_string(i), ParseTier::Full, i), {});
  std::vector<std::string> newest;
  for (const auto& r : repository_.Query(3, {})) newest.push_back(r.executable);
  EXPECT_THAT(newest, ::testing::ElementsAre("run5", "run4", "run3"));
  // A limit of zero means no rows, not an unlimited query.
  EXPECT_TRUE(repository_.Query(0, {}).empty());
}

TEST_F(ParseMetricsRepositoryTest, EqualRecordsAreAllKept) {
  repository_.Record(MakeRecord("git", ParseTier::Passthrough, 1), {});
  repository_.Record(MakeRecord("git", ParseTier::Passthrough, 1), {});
  // Record absorbs a failed insert, so a row rejected as a duplicate would show only in this
  // count.
  EXPECT_EQ(repository_.Query(10, {}).size(), 2u);
}

TEST_F(ParseMetricsRepositoryTest, StoredTiersReadByNameOrNumber) {
  ASSERT_TRUE(gate_.Init().IsOk());
  ExecSql(Db(), "INSERT INTO parse_metrics (run_id, executable, arguments, parse_tier, recorded_at) VALUES "
                "('r', 'a', '', '2', '2026-01-01T00:00:03.0000000+00:00'),"
                "('r', 'b', '', 'Degraded', '2026-01-01T00:00:02.0000000+00:00'),"
                "('r', 'c', '', '7', '2026-01-01T00:00:01.0000000+00:00');");
  // The planted times fall from second 3 to second 1, so newest first gives a, b, c at indexes 0,
  // 1 and 2.
  auto records = repository_.Query(10, {});
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].parse_tier, ParseTier::Passthrough);
  EXPECT_EQ(records[1].parse_tier, ParseTier::Degraded);
  EXPECT_EQ(static_cast<int>(records[2].parse_tier), 7);

  // A value outside the enumeration is written back as its number.
  ParseMetricsRecord odd = MakeRecord("d", static_cast<ParseTier>(9), 0);
  repository_.Record(odd, {});
  EXPECT_EQ(QueryOne(Db(), "SELECT parse_tier FROM parse_metrics WHERE executable='d'"), "9");
}

TEST_F(ParseMetricsRepositoryTest, UnreadableRowsAreNotMistakenForMissingStorage) {
  ASSERT_TRUE(gate_.Init().IsOk());
  ExecSql(Db(), "INSERT INTO parse_metrics (run_id, executable, arguments, parse_tier, recorded_at) VALUES "
                "('r', 'a', '', 'full', '2026-01-01T00:00:03.0000000+00:00');");
  EXPECT_THROW(repository_.Query(10, {}), std::runtime_error);
  // The tier is mended in the same statement, so that the unreadable time alone can cause the
  // second throw.
  ExecSql(Db(), "UPDATE parse_metrics SET parse_tier = 'Full', recorded_at = 'soon';");
  EXPECT_THROW(repository_.Query(10, {}), std::runtime_error);
}

TEST_F(ParseMetricsRepositoryTest, StorageFailureIsAbsorbedAndLoggedAtDebug) {
  ASSERT_TRUE(gate_.Init().IsOk());
  // The gate has already succeeded and keeps that outcome, so the failure comes from the insert
  // and the select themselves.
  ExecSql(Db(), "DROP TABLE parse_metrics;");
  common::SetMinimumLogLevel(common::LogLevel::kDebug);
  ::testing::internal::CaptureStderr();
  repository_.Record(MakeRecord("git", ParseTier::Passthrough, 1), {});
  EXPECT_TRUE(repository_.Query(10, {}).empty());
  std::string log = ::testing::internal::GetCapturedStderr();
  common::SetMinimumLogLevel(common::LogLevel::kWarning);
  EXPECT_THAT(log, HasSubstr("Failed to record parse metrics"));
  EXPECT_THAT(log, HasSubstr("Failed to query parse metrics"));
  EXPECT_THAT(log, HasSubstr("no such table"));
}

TEST(ParseMetricsRepositoryGateTest, FailedGateMakesBothCallsSilentNoOps) {
  TempDir dir;
  DrovDataOptions options{(dir.path() / "data").string()};
  {
    // A complete database from a newer schema.
    SqliteSchemaInitializer creator(options);
    ASSERT_TRUE(creator.Init().IsOk());
    // Version 4 is above the supported 3, so the next gate refuses the database although its
    // tables are all there.
    ExecSql(options.DatabasePath(), "UPDATE schema_metadata SET value = '4';");
  }
  // A second gate is needed because creator has kept its success and would not notice the changed
  // version.
  SqliteSchemaInitializer gate(options);
  SqliteParseMetricsRepository repository(options, gate);
  common::SetMinimumLogLevel(common::LogLevel::kDebug);
  ::testing::internal::CaptureStderr();
  repository.Record(MakeRecord("git", ParseTier::Passthrough, 1), {});
  EXPECT_TRUE(repository.Query(10, {}).empty());
  std::string log = ::testing::internal::GetCapturedStderr();
  common::SetMinimumLogLevel(common::LogLevel::kWarning);
  // Empty even at debug level: a failed gate is not logged here, unlike a failed statement.
  EXPECT_EQ(log, "");
  EXPECT_EQ(QueryOne(options.DatabasePath(), "SELECT COUNT(*) FROM parse_metrics"), "0");
}

// Eight writers, each with its own gate as a separate process would have,
// record at the same time against one fresh data directory.
TEST(ParseMetricsRepositoryConcurrencyTest, ConcurrentWritersOnAFreshDirectoryLoseNothing) {
  TempDir dir;
  DrovDataOptions options{(dir.path() / "fresh").string()};
  constexpr int kWriters = 8;
  constexpr int kRecordsEach = 25;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      SqliteSchemaInitializer gate(options);
      SqliteParseMetricsRepository repository(options, gate);
      for (int i = 0; i < kRecordsEach; ++i) {
        // A write lost to a locked database raises nothing here; it shows only as a total below 8
        // * 25 = 200 after the joins.
        repository.Record(MakeRecord("writer" + std::to_string(w), ParseTier::Passthrough, i), {});
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(QueryOne(options.DatabasePath(), "SELECT COUNT(*) FROM parse_metrics"),
            std::to_string(kWriters * kRecordsEach));
  EXPECT_EQ(QueryOne(options.DatabasePath(), "SELECT COUNT(DISTINCT executable) FROM parse_metrics"),
            std::to_string(kWriters));
}

// The same with real processes, whose file locks (unlike those of threads in
// one process) go through the operating system: eight children are released
// at once against a fresh data directory.
TEST(ParseMetricsRepositoryConcurrencyTest, ConcurrentProcessesOnAFreshDirectoryLoseNothing) {
  TempDir dir;
  DrovDataOptions options{(dir.path() / "fresh").string()};
  constexpr int kProcesses = 8;
  constexpr int kRecordsEach = 10;
  // Nothing is ever written to this pipe. A read blocks while any write end is open and returns 0
  // once the last one is closed.
  int barrier[2];
  ASSERT_EQ(::pipe(barrier), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must close its own copy of the write end, or its read would never end. It leaves
    // through _exit so that it does not run on into the parent's checks and cleanup.
    if (pid == 0) {
      ::close(barrier[1]);
      char go;
      if (::read(barrier[0], &go, 1) != 0) ::_exit(3);  // wait until the parent closes it
      SqliteSchemaInitializer gate(options);
      // Called directly so that a failed gate becomes exit code 2; through Record it would pass in
      // silence.
      if (!gate.Init().IsOk()) ::_exit(2);
      SqliteParseMetricsRepository repository(options, gate);
      for (int i = 0; i < kRecordsEach; ++i) {
        repository.Record(MakeRecord("process" + std::to_string(p), ParseTier::Passthrough, i), {});
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(barrier[0]);
  ::close(barrier[1]);  // releases every child at once
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  EXPECT_EQ(QueryOne(options.DatabasePath(), "SELECT COUNT(*) FROM parse_metrics"),
            std::to_string(kProcesses * kRecordsEach));
  EXPECT_EQ(QueryOne(options.DatabasePath(), "SELECT value FROM schema_metadata"), "3");
}

}  // namespace
}  // namespace drov::infrastructure::storage

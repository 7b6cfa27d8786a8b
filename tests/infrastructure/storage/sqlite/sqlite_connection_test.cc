/*
 * Pins down how the SQLite wrapper behaves on real files: binding and reading values, creating and
 * opening databases, running scripts, waiting for locks and keeping the write-ahead log short. A
 * connection prepares a statement, whose parameters are bound by name before it is run or stepped.
 * The lock tests open two connections on one file, let one keep a transaction open, and check how
 * long the other waits or which error ends the wait. Where a second thread is involved, it is
 * joined before its connection or the shared flags go out of scope.
 */
#include "infrastructure/storage/sqlite/sqlite_connection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/cancellation.h"
#include "infrastructure/storage/sqlite/sqlite_error.h"
#include "test_support.h"

namespace drov::infrastructure::storage::sqlite {
namespace {

using namespace std::chrono_literals;
using drov::testing::TempDir;

class SqliteConnectionTest : public ::testing::Test {
 protected:
  // Only names the file: the directory is new for each test, so nothing is there until the test
  // writes or opens it.
  std::string Db() const { return (dir_.path() / "t.db").string(); }
  TempDir dir_;
};

TEST_F(SqliteConnectionTest, NamedParametersRoundTripEveryKindOfValue) {
  Connection c = Connection::Open(Db(), OpenMode::kReadWriteCreate);
  c.ExecuteScript("CREATE TABLE t (s TEXT, n INTEGER, r REAL, o TEXT);");
  // A quote in the value shows it is bound, never pasted into the SQL.
  c.Prepare("INSERT INTO t (s, n, r, o) VALUES (@s, @n, @r, @o)")
      .Bind("@s", "it's; DROP TABLE t; --")
      .Bind("@n", int64_t{1} << 40)
      .Bind("@r", 0.25)
      .Bind("@o", std::optional<std::string>())
      .Run();
  Statement q = c.Prepare("SELECT s, n, r, o FROM t");
  ASSERT_TRUE(q.Step());
  EXPECT_EQ(q.Text(0), "it's; DROP TABLE t; --");
  // 2^40 is 1099511627776, which does not fit in 32 bits, so a narrowing bind or read would show
  // here.
  EXPECT_EQ(q.Int64(1), int64_t{1} << 40);
  // 0.25 is exact in binary, so the double can be compared with plain equality.
  EXPECT_EQ(q.Double(2), 0.25);
  // The empty optional was stored as SQL NULL, not as an empty string.
  EXPECT_TRUE(q.IsNull(3));
  EXPECT_EQ(q.OptionalText(3), std::nullopt);
  EXPECT_FALSE(q.Step());
}

TEST_F(SqliteConnectionTest, BindingAnUnknownParameterIsAProgrammingError) {
  Connection c = Connection::Open(Db(), OpenMode::kReadWriteCreate);
  Statement s = c.Prepare("SELECT @a");
  EXPECT_THROW(s.Bind("@b", "x"), std::invalid_argument);
}

TEST_F(SqliteConnectionTest, StatementCanBeReboundAfterScalar) {
  Connection c = Connection::Open(Db(), OpenMode::kReadWriteCreate);
  // The WHERE clause yields no row for 'skip', so one statement covers both a value and an empty
  // result. SQLite refuses a bind on a statement that has been stepped and not reset, so a reset
  // has to happen between one scalar read and the next bind.
  Statement s = c.Prepare("SELECT @v WHERE @v <> 'skip'");
  EXPECT_EQ(s.Bind("@v", "a").ScalarText(), "a");
  EXPECT_EQ(s.Bind("@v", "skip").ScalarText(), std::nullopt);
  EXPECT_EQ(s.Bind("@v", "b").ScalarText(), "b");
}

TEST_F(SqliteConnectionTest, NewDatabaseFileIsOwnerOnly) {
  { Connection c = Connection::Open(Db(), OpenMode::kReadWriteCreate); }
  struct stat info;
  ASSERT_EQ(::stat(Db().c_str(), &info), 0);
  // The mask keeps only the permission bits: read and write for the owner, nothing for group or
  // others.
  EXPECT_EQ(info.st_mode & 0777, 0600);
}

TEST_F(SqliteConnectionTest, FileNamesAreNotTakenAsUris) {
  // "file:x.db?mode=memory" must name a file in the current directory, not
  // an in-memory database with URI parameters.
  auto cwd = std::filesystem::current_path();
  // The name is relative, so the working directory is moved for the open. It belongs to the whole
  // process and is therefore put back before the check, which uses the full path.
  std::filesystem::current_path(dir_.path());
  {
    Connection c = Connection::Open("file:x.db?mode=memory", OpenMode::kReadWriteCreate);
    c.ExecuteScript("CREATE TABLE t (a TEXT);");
  }
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "file:x.db?mode=memory"));
}

TEST_F(SqliteConnectionTest, ReadOnlyOpenOfMissingFileFailsWithoutCreatingIt) {
  // Either the open or the first statement may throw; both are accepted, as long as no file
  // appears.
  EXPECT_THROW(Connection::Open(Db(), OpenMode::kReadOnly).ExecuteScript("SELECT 1;"), SqliteError);
  EXPECT_FALSE(std::filesystem::exists(Db()));
}

TEST_F(SqliteConnectionTest, FileThatIsNotADatabaseFailsWithNotADb) {
  dir_.Write("t.db", "this is plain text, long enough to be read as a header....................");
  // Outside the try block because the open is expected to succeed: SQLite reads the file header
  // only when a statement first needs the file.
  Connection c = Connection::Open(Db(), OpenMode::kReadOnly);
  try {
    c.Prepare("SELECT COUNT(*) FROM sqlite_master").ScalarInt64();
    FAIL() << "expected SqliteError";
  } catch (const SqliteError& e) {
    EXPECT_EQ(e.primary_code(), 26);  // SQLITE_NOTADB
  }
}

TEST_F(SqliteConnectionTest, ScriptStopsAtFailingStatementKeepingEarlierOnes) {
  Connection c = Connection::Open(Db(), OpenMode::kReadWriteCreate);
  EXPECT_THROW(c.ExecuteScript("CREATE TABLE a (x);\r\nCREATE TABLE a (x);\r\nCREATE TABLE b (x);"),
               SqliteError);
  // Only table a exists: the second statement fails, the third never runs, and the first stays
  // because the script is not wrapped in a transaction. The count is therefore 1.
  EXPECT_EQ(c.Prepare("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('a','b')").ScalarInt64(), 1);
}

// Another connection (standing in for another drov process) holds the write
// lock; a statement waits in 150 ms steps and goes through once it is freed.
TEST_F(SqliteConnectionTest, BusyDatabaseIsRetriedUntilTheLockIsReleased) {
  { Connection::Open(Db(), OpenMode::kReadWriteCreate).ExecuteScript("CREATE TABLE t (a);"); }
  Connection holder = Connection::Open(Db(), OpenMode::kReadWriteCreate);
  holder.ExecuteScript("BEGIN EXCLUSIVE;");
  std::thread release([&] {
    std::this_thread::sleep_for(500ms);
    holder.ExecuteScript("COMMIT;");
  });
  auto start = std::chrono::steady_clock::now();
  Connection writer = Connection::Open(Db(), OpenMode::kReadWriteCreate);
  // The lock is freed after about 500 ms and the tries fall near 150, 300, 450 and 600 ms, so the
  // insert should go through at about 600 ms.
  writer.Prepare("INSERT INTO t (a) VALUES (1)").Run();
  auto waited = std::chrono::steady_clock::now() - start;
  release.join();
  // A little under 500 ms, because the other thread's sleep may begin before the clock is read
  // here.
  EXPECT_GE(waited, 450ms);
  EXPECT_LT(waited, 2s);
  EXPECT_EQ(writer.Prepare("SELECT COUNT(*) FROM t").ScalarInt64(), 1);
}

// A writer running transaction after transaction leaves gaps of
// microseconds, which a waiter retrying every 150 ms never hits; giving way
// between its transactions lets the waiter in after the one under way.
TEST_F(SqliteConnectionTest, AWriterThatGivesWayLetsAWaitingWriterInBetweenItsTransactions) {
  { Connection::Open(Db(), OpenMode::kReadWriteCreate).ExecuteScript("CREATE TABLE t (a);"); }
  constexpr int kTransactions = 25;
  std::atomic<int> committed{0};
  std::atomic<bool> started{false};
  std::thread holder([&] {
    Connection connection = Connection::Open(Db(), OpenMode::kReadWriteCreate);
    for (int i = 0; i < kTransactions; ++i) {
      // Has to come before BEGIN: once the transaction is open this connection holds the write
      // lock and no other writer can get in.
      connection.GiveWayToWaitingWriters(500ms);
      connection.ExecuteScript("BEGIN IMMEDIATE; INSERT INTO t (a) VALUES (0);");
      // Set with the write lock already held, so the main thread starts its insert while the
      // holder is under way.
      started = true;
      std::this_thread::sleep_for(80ms);
      connection.ExecuteScript("COMMIT;");
      ++committed;
    }
  });
  while (!started) std::this_thread::sleep_for(1ms);
  Connection writer = Connection::Open(Db(), OpenMode::kReadWriteCreate);
  writer.Prepare("INSERT INTO t (a) VALUES (1)").Run();
  // Read before the join, which would let the holder finish and make the number 25 in any case.
  const int committed_before_the_writer = committed;
  holder.join();
  // In after at most a few of the holder's 80 ms transactions, not all 25.
  EXPECT_LT(committed_before_the_writer, 8);
  EXPECT_EQ(writer.Prepare("SELECT COUNT(*) FROM t").ScalarInt64(), kTransactions + 1);
}

TEST_F(SqliteConnectionTest, BusyDatabaseFailsWithTheBusyErrorAfterTheLimit) {
  { Connection::Open(Db(), OpenMode::kReadWriteCreate).ExecuteScript("CREATE TABLE t (a);"); }
  Connection holder = Connection::Open(Db(), OpenMode::kReadWriteCreate);
  holder.ExecuteScript("BEGIN EXCLUSIVE;");
  // Steps of 50 ms up to a limit of 400 ms. The final check wants the whole limit used up before
  // the error is given.
  BusyRetryPolicy policy{50ms, 400ms};
  Connection writer = Connection::Open(Db(), OpenMode::kReadWriteCreate, {}, policy);
  auto start = std::chrono::steady_clock::now();
  try {
    writer.Prepare("INSERT INTO t (a) VALUES (1)").Run();
    FAIL() << "expected SqliteError";
  } catch (const SqliteError& e) {
    EXPECT_EQ(e.primary_code(), 5);  // SQLITE_BUSY
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
}

TEST_F(SqliteConnectionTest, CancellationEndsTheBusyWait) {
  { Connection::Open(Db(), OpenMode::kReadWriteCreate).ExecuteScript("CREATE TABLE t (a);"); }
  Connection holder = Connection::Open(Db(), OpenMode::kReadWriteCreate);
  holder.ExecuteScript("BEGIN EXCLUSIVE;");
  std::stop_source stop;
  // The token is handed over at the open and governs the statements run later on this connection.
  Connection writer = Connection::Open(Db(), OpenMode::kReadWriteCreate, stop.get_token());
  std::thread cancel([&] {
    std::this_thread::sleep_for(200ms);
    stop.request_stop();
  });
  auto start = std::chrono::steady_clock::now();
  // The holder never commits, so it is the stop request after about 200 ms that has to end the
  // wait.
  EXPECT_THROW(writer.Prepare("INSERT INTO t (a) VALUES (1)").Run(), common::OperationCanceledError);
  cancel.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// Connections never checkpoint on close, so the write-ahead log must be
// folded back by the writers, or every later start reads an ever longer log.
TEST_F(SqliteConnectionTest, WriteAheadLogStaysShortAcrossManyShortConnections) {
  // WAL mode is stored in the database file, so setting it once covers the connections opened
  // below.
  Connection::Open(Db(), OpenMode::kReadWriteCreate)
      .ExecuteScript("PRAGMA journal_mode=WAL; CREATE TABLE t (a TEXT);");
  for (int i = 0; i < 300; ++i) {
    Connection::Open(Db(), OpenMode::kReadWriteCreate)
        .Prepare("INSERT INTO t (a) VALUES (@a)")
        .Bind("@a", std::string(300, 'x'))
        .Run();
  }
  EXPECT_EQ(Connection::Open(Db(), OpenMode::kReadOnly).Prepare("SELECT COUNT(*) FROM t").ScalarInt64(), 300);
  // The log must still be there, or the size check would have nothing to measure.
  ASSERT_TRUE(std::filesystem::exists(Db() + "-wal"));
  // The bound comes to 412000 bytes.
  EXPECT_LT(std::filesystem::file_size(Db() + "-wal"), 100u * 4120u);
}

TEST_F(SqliteConnectionTest, RollbackQuietlyIgnoresTheStopToken) {
  std::stop_source stop;
  Connection c = Connection::Open(Db(), OpenMode::kReadWriteCreate, stop.get_token());
  // The open transaction has written a row, so c holds the write lock until it is rolled back.
  c.ExecuteScript("CREATE TABLE t (a); BEGIN; INSERT INTO t VALUES (1);");
  stop.request_stop();
  // The token is already stopped; a rollback that obeyed it would leave the transaction open and
  // the lock held.
  c.RollbackQuietly();
  // With c's write lock gone, another writer gets through at once.
  Connection other = Connection::Open(Db(), OpenMode::kReadWriteCreate, {}, BusyRetryPolicy{10ms, 50ms});
  other.ExecuteScript("INSERT INTO t VALUES (2);");
  // Only the row with 2 is left, as the insert of 1 was undone.
  EXPECT_EQ(other.Prepare("SELECT COUNT(*) FROM t").ScalarInt64(), 1);
}

}  // namespace
}  // namespace drov::infrastructure::storage::sqlite

#include "infrastructure/storage/sqlite/sqlite_connection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include "infrastructure/storage/sqlite/sqlite_error.h"
#include "infrastructure/storage/sqlite/waiting_writers.h"

namespace drov::infrastructure::storage::sqlite {

namespace {

// SQLite would create a missing database with 0644 less the umask, and its
// journal and WAL files copy the database's mode; the database holds command
// lines and outputs, so it is created owner-only before SQLite sees it.
void CreateOwnerOnlyIfMissing(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  // A failure here (missing directory, no permission) is left for SQLite to
  // report with its own error when it opens the same path.
  if (fd >= 0) ::close(fd);
}

// This SQLite build may interpret file names that begin with "file:" as URIs
// even without SQLITE_OPEN_URI; "./" in front keeps such a relative name a
// plain file name for the same file.
std::string PlainFileName(const std::string& path) {
  return path.rfind("file:", 0) == 0 ? "./" + path : path;
}

// The hook's argument is the connection's threshold in frames.
int CheckpointWhenLong(void* after_frames, sqlite3* db, const char* schema, int frames) {
  if (frames > static_cast<int>(reinterpret_cast<intptr_t>(after_frames))) {
    // TRUNCATE leaves an empty log. A reader of another process may keep it
    // from finishing; the next commit tries again.
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  return SQLITE_OK;
}

}  // namespace

Connection Connection::Open(const std::string& path, OpenMode mode, std::stop_token stop,
                            BusyRetryPolicy policy) {
  // Memory statistics put a global mutex around every allocation, and
  // parsing the schema on each open allocates a lot. Without an initial bulk
  // allocation the page cache takes memory page by page as it reads: the
  // bulk is twenty pages' worth, all written (so faulted in) up front, while
  // a short run reads only a handful. Must precede SQLite's initialisation,
  // which the first open performs; every use of SQLite in drov comes
  // through here.
  static const bool kConfigured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    return true;
  }();
  (void)kConfigured;
  detail::ThrowIfStopRequested(stop);
  const std::string file_name = PlainFileName(path);
  int flags = SQLITE_OPEN_NOMUTEX;
  if (mode == OpenMode::kReadOnly) {
    flags |= SQLITE_OPEN_READONLY;
  } else {
    CreateOwnerOnlyIfMissing(file_name);
    flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file_name.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
    sqlite3_close_v2(db);
    throw SqliteError(code, message);
  }
  sqlite3_extended_result_codes(db, 1);
  // A process's connection closes when the process ends: folding the log
  // there would give every run a checkpoint's syncs and a fresh log, to
  // spare the next start reading what the log holds, which for a full log
  // (64 frames) measured about 1 % of its CPU. The writers' commit hook
  // checkpoints once the log grows long instead. Figures: CMakeLists.txt,
  // DROV_KEEP_LOG_AT_CLOSE.
#ifndef DROV_FOLD_LOG_AT_CLOSE
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
#endif
  Connection connection(db, std::move(stop), policy);
  if (mode == OpenMode::kReadWriteCreate) {
    connection.CheckpointAfter(kCheckpointAfterFrames);
    // In WAL mode (which the schema gate gives every database) NORMAL keeps
    // the database consistent on a crash and saves the fsync per commit; a
    // power cut may lose the last few runs' rows, which are side records.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  }
  return connection;
}

Connection::~Connection() { sqlite3_close_v2(db_); }

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stop_(std::move(other.stop_)), policy_(other.policy_) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
    stop_ = std::move(other.stop_);
    policy_ = other.policy_;
  }
  return *this;
}

void Connection::CheckpointAfter(int frames) {
  sqlite3_wal_hook(db_, CheckpointWhenLong, reinterpret_cast<void*>(intptr_t{frames}));
}

void Connection::FoldLogPassively() noexcept {
  sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void Connection::GiveWayToWaitingWriters(std::chrono::milliseconds limit) {
  const char* database = sqlite3_db_filename(db_, "main");
  if (database != nullptr && *database != '\0') WaitingWriters::GiveWay(database, limit);
}

Statement Connection::Prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = detail::RetryWhileBusy(
      [&] {
        sqlite3_finalize(stmt);
        stmt = nullptr;
        return sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
      },
      db_, stop_, policy_);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    throw SqliteError(rc, sqlite3_errmsg(db_));
  }
  return Statement(db_, stmt, stop_, policy_);
}

void Connection::ExecuteScript(std::string_view script) {
  const char* rest = script.data();
  const char* end = script.data() + script.size();
  while (rest < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = detail::RetryWhileBusy(
        [&] {
          sqlite3_finalize(stmt);
          stmt = nullptr;
          return sqlite3_prepare_v2(db_, rest, static_cast<int>(end - rest), &stmt, &tail);
        },
        db_, stop_, policy_);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(stmt);
      throw SqliteError(rc, sqlite3_errmsg(db_));
    }
    rest = tail;
    if (stmt == nullptr) continue;  // only white space or a comment was left
    Statement(db_, stmt, stop_, policy_).Run();
  }
}

void Connection::RollbackQuietly() noexcept {
  if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) {
    sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
  }
}

}  // namespace drov::infrastructure::storage::sqlite

#ifndef DROV_INFRASTRUCTURE_STORAGE_SQLITE_SQLITE_CONNECTION_H_
#define DROV_INFRASTRUCTURE_STORAGE_SQLITE_SQLITE_CONNECTION_H_

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>

#include "infrastructure/storage/sqlite/sqlite_statement.h"

struct sqlite3;

namespace drov::infrastructure::storage::sqlite {

/// How a connection opens its database file.
enum class OpenMode {
  /// Read and write; a missing file is created (owner-only permissions).
  kReadWriteCreate,
  /// Read only; a missing file is an error.
  kReadOnly,
};

/// One connection to one database file, closed by the destructor. It is
/// used by one operation at a time (SharedConnection lends the process's
/// connection to one operation after another) and carries the current
/// operation's stop token and busy-retry policy, so every statement prepared
/// on it honours both.
///
/// Tuned for many short-lived processes sharing one WAL-mode database: a
/// read-write connection commits with synchronous=NORMAL and folds the log
/// back into the database only once it has grown past a few dozen pages;
/// closing never checkpoints.
class Connection {
 public:
  /// Opens `path` as a plain file name (no URI handling). A missing file is
  /// created 0600 in kReadWriteCreate mode. Throws SqliteError when SQLite
  /// refuses, the cancellation error when `stop` is already requested.
  static Connection Open(const std::string& path, OpenMode mode, std::stop_token stop = {},
                         BusyRetryPolicy policy = {});

  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /// Compiles one statement. Named parameters are written "@name" in the text.
  Statement Prepare(std::string_view sql);

  /// Runs every statement of a script in order, each to completion and each
  /// with the busy retry; rows that a statement returns are discarded. A
  /// failing statement stops the script; the ones before it stay done.
  void ExecuteScript(std::string_view script);

  /// Frames the write-ahead log may hold before a commit of a read-write
  /// connection folds it back into the database. Each connection that opens
  /// the database after all others have closed reads the whole log to
  /// rebuild its index, so a short log keeps every start cheap, while
  /// folding costs two fsyncs every few dozen commits.
  static constexpr int kCheckpointAfterFrames = 64;

  /// Lets this read-write connection's commits leave up to `frames` frames
  /// in the log instead; for bulk writes, whose every commit would fold the
  /// log again. The next commit of a connection with the default folds it.
  void CheckpointAfter(int frames);

  /// Copies into the database what the write-ahead log holds, without
  /// waiting for readers or writers and without holding them back; what
  /// cannot be copied yet stays for a later fold, and so does the whole log
  /// when another fold is under way.
  void FoldLogPassively() noexcept;

  /// For a writer that runs transaction after transaction: waits, between
  /// two of them, while writers of other connections wait for the database
  /// (WaitingWriters), for at most `limit`.
  void GiveWayToWaitingWriters(std::chrono::milliseconds limit);

  /// Makes later statements honour another operation's stop token and
  /// busy-retry policy.
  void UseFor(std::stop_token stop, BusyRetryPolicy policy) {
    stop_ = std::move(stop);
    policy_ = policy;
  }

  /// Rolls back an open transaction, ignoring the stop token (the cleanup
  /// of a cancelled transaction must still run) and any error (SQLite may
  /// already have rolled back).
  void RollbackQuietly() noexcept;

 private:
  Connection(sqlite3* db, std::stop_token stop, BusyRetryPolicy policy)
      : db_(db), stop_(std::move(stop)), policy_(policy) {}

  sqlite3* db_ = nullptr;
  std::stop_token stop_;
  BusyRetryPolicy policy_;
};

}  // namespace drov::infrastructure::storage::sqlite

#endif  // DROV_INFRASTRUCTURE_STORAGE_SQLITE_SQLITE_CONNECTION_H_

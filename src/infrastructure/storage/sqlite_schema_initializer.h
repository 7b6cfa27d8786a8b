#ifndef DROV_INFRASTRUCTURE_STORAGE_SQLITE_SCHEMA_INITIALIZER_H_
#define DROV_INFRASTRUCTURE_STORAGE_SQLITE_SCHEMA_INITIALIZER_H_

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>

#include "common/result.h"
#include "infrastructure/storage/drov_data_options.h"
#include "infrastructure/storage/sqlite/shared_connection.h"

namespace drov::infrastructure::storage {

/// The schema gate: every storage operation calls Init() before its first
/// statement on drov.db. The first call of the process creates a missing
/// database (and the data directory), migrates one that lacks a table or
/// column of the current schema, or checks the stored version of a complete
/// one; its outcome, success or a "schema." failure, is kept and returned to
/// every later caller without touching the file again. A run that ends in an
/// exception (cancellation, an unexpected error) keeps nothing, so the next
/// call runs again. One instance per process; safe for concurrent callers.
///
/// The completeness check (every table and column) runs once per database
/// and schema: after it passes, the database's user version is set to its
/// schema cookie, which SQLite changes with every schema change. A later
/// process that finds the two equal reads only the stored schema version,
/// which a newer Drov may have raised.
///
/// It also holds the process's one connection to drov.db, which the storage
/// operations borrow through Connect() once Init() has succeeded.
///
/// Failure codes: "schema.db_error", "schema.io_error",
/// "schema.access_denied" (message of the underlying error) and
/// "schema.future_version" (the database was written by a newer schema).
class SqliteSchemaInitializer {
 public:
  explicit SqliteSchemaInitializer(DrovDataOptions options) : options_(std::move(options)) {}
  SqliteSchemaInitializer(const SqliteSchemaInitializer&) = delete;
  SqliteSchemaInitializer& operator=(const SqliteSchemaInitializer&) = delete;

  /// Waits (cancellably) while another caller initialises. Throws
  /// common::OperationCanceledError when `stop` is requested before an
  /// outcome is kept.
  common::Result<common::Unit> Init(std::stop_token stop = {});

  const DrovDataOptions& options() const { return options_; }

  /// The process's connection to drov.db for one operation (see
  /// sqlite::SharedConnection). Call Init() first.
  sqlite::SharedConnection::Lease Connect(std::stop_token stop = {}) { return database_.Borrow(std::move(stop)); }

 private:
  using Outcome = common::Result<common::Unit>;

  Outcome RunInitCore(const std::stop_token& stop);
  /// The outcome when this schema passed the completeness check before.
  std::optional<Outcome> CheckedBefore(sqlite::Connection& connection) const;
  Outcome VersionOutcome(const std::string& stored) const;
  static bool IsCompatible(sqlite::Connection& connection);
  Outcome CheckSchemaVersion(sqlite::Connection& connection);
  static void UseWriteAheadLog(sqlite::Connection& connection, const std::stop_token& stop);
  static void MarkChecked(sqlite::Connection& connection, const std::stop_token& stop);
  static void RunMigrations(sqlite::Connection& connection);
  static void AddColumnIfMissing(sqlite::Connection& connection, std::string_view table,
                                 std::string_view column, std::string_view definition);
  /// Whether code_references or code_dependency_edges is still of the
  /// layout of earlier builds.
  static bool CodeFactsHaveEarlierLayout(sqlite::Connection& connection);
  static bool MarkdownSectionsHasHeadingPathUnique(sqlite::Connection& connection);
  static void RebuildMarkdownSectionsWithoutHeadingPathUnique(sqlite::Connection& connection);
  static void CreateMarkdownSectionIndexes(sqlite::Connection& connection);
  static void UpsertSchemaVersion(sqlite::Connection& connection);

  const DrovDataOptions options_;
  sqlite::SharedConnection database_{options_.DatabasePath()};

  std::mutex mutex_;
  std::condition_variable_any turn_;
  bool running_ = false;          // a caller is inside RunInitCore (guarded by mutex_)
  std::optional<Outcome> outcome_;  // written once, before initialised_ is set
  std::atomic<bool> initialised_{false};
};

}  // namespace drov::infrastructure::storage

#endif  // DROV_INFRASTRUCTURE_STORAGE_SQLITE_SCHEMA_INITIALIZER_H_

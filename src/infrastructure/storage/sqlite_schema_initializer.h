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

namespace drov::infrastructure::storage {

namespace sqlite {
class Connection;
}

/// The schema gate: every storage operation calls Init() before its first
/// statement on drov.db. The first call of the process creates a missing
/// database (and the data directory), migrates one that lacks a table or
/// column of the current schema, or checks the stored version of a complete
/// one; its outcome, success or a "schema." failure, is kept and returned to
/// every later caller without touching the file again. A run that ends in an
/// exception (cancellation, an unexpected error) keeps nothing, so the next
/// call runs again. One instance per process; safe for concurrent callers.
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

 private:
  using Outcome = common::Result<common::Unit>;

  Outcome RunInitCore(const std::stop_token& stop);
  static bool IsCompatible(sqlite::Connection& reader);
  Outcome CheckSchemaVersion(sqlite::Connection& reader, const std::stop_token& stop);
  void UseWriteAheadLog(sqlite::Connection& reader, const std::stop_token& stop);
  void RunMigrations(const std::stop_token& stop);
  static void AddColumnIfMissing(sqlite::Connection& connection, std::string_view table,
                                 std::string_view column, std::string_view definition);
  static bool MarkdownSectionsHasHeadingPathUnique(sqlite::Connection& connection);
  static void RebuildMarkdownSectionsWithoutHeadingPathUnique(sqlite::Connection& connection);
  static void CreateMarkdownSectionIndexes(sqlite::Connection& connection);
  static void UpsertSchemaVersion(sqlite::Connection& connection);

  const DrovDataOptions options_;

  std::mutex mutex_;
  std::condition_variable_any turn_;
  bool running_ = false;          // a caller is inside RunInitCore (guarded by mutex_)
  std::optional<Outcome> outcome_;  // written once, before initialised_ is set
  std::atomic<bool> initialised_{false};
};

}  // namespace drov::infrastructure::storage

#endif  // DROV_INFRASTRUCTURE_STORAGE_SQLITE_SCHEMA_INITIALIZER_H_

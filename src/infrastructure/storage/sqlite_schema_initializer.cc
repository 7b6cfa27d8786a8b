#include "infrastructure/storage/sqlite_schema_initializer.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/cancellation.h"
#include "common/number_format.h"
#include "common/text.h"
#include "infrastructure/storage/private_directory.h"
#include "infrastructure/storage/sqlite/sqlite_connection.h"
#include "infrastructure/storage/sqlite/sqlite_error.h"
#include "infrastructure/storage/sqlite_schema.h"
#include "infrastructure/storage/storage_failure.h"

namespace drov::infrastructure::storage {

using common::Error;
using common::Unit;
using sqlite::Connection;

namespace {

constexpr std::string_view kCountTable =
    "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=@name";

/// The CREATE statement of a table as stored, or empty text when there is
/// no such table.
std::string TableDefinition(Connection& connection, std::string_view table) {
  return connection.Prepare("SELECT sql FROM sqlite_master WHERE type='table' AND name=@name")
      .Bind("@name", table)
      .ScalarText()
      .value_or("");
}

// The stored schema version, the schema cookie and the user version that
// MarkChecked sets to the mark of a schema found complete.
constexpr std::string_view kCheckedState =
    "SELECT (SELECT value FROM schema_metadata WHERE key = 'schema_version'), "
    "(SELECT schema_version FROM pragma_schema_version), "
    "(SELECT user_version FROM pragma_user_version)";

// For steps that may wait only briefly for another process's lock.
constexpr sqlite::BusyRetryPolicy kShortWait{std::chrono::milliseconds(150),
                                             std::chrono::milliseconds(600)};

// The mark of a complete schema: its cookie, which any schema change moves,
// combined with this build's layout, so that a database an earlier build
// marked (its cookie alone) is checked, and migrated, again.
int64_t Mark(int64_t cookie) { return cookie ^ SqliteSchema::LayoutStamp(); }

// Sets the user version to the mark of the current schema cookie; run
// inside the transaction that read the cookie, so no schema change falls
// in between.
std::string MarkStatement(Connection& connection) {
  const int64_t cookie = connection.Prepare("PRAGMA schema_version").ScalarInt64();
  return "PRAGMA user_version = " + std::to_string(Mark(cookie)) + ";";
}

}  // namespace

common::Result<Unit> SqliteSchemaInitializer::Init(std::stop_token stop) {
  if (initialised_.load(std::memory_order_acquire)) return *outcome_;

  std::unique_lock lock(mutex_);
  if (!turn_.wait(lock, stop, [this] { return !running_; })) {
    throw common::OperationCanceledError();
  }
  if (initialised_.load(std::memory_order_acquire)) return *outcome_;
  running_ = true;
  lock.unlock();

  std::optional<Outcome> outcome;
  try {
    outcome = RunInitCore(stop);
  } catch (...) {
    lock.lock();
    running_ = false;
    lock.unlock();
    turn_.notify_all();
    throw;
  }

  lock.lock();
  outcome_ = *outcome;
  initialised_.store(true, std::memory_order_release);
  running_ = false;
  lock.unlock();
  turn_.notify_all();
  return *outcome;
}

SqliteSchemaInitializer::Outcome SqliteSchemaInitializer::RunInitCore(
    const std::stop_token& stop) {
  try {
    if (std::filesystem::exists(options_.DatabasePath())) {
      sqlite::SharedConnection::Lease lease = database_.Borrow(stop);
      if (std::optional<Outcome> known = CheckedBefore(*lease)) return *known;
      if (IsCompatible(*lease)) {
        Outcome outcome = CheckSchemaVersion(*lease);
        if (outcome.IsOk()) {
          UseWriteAheadLog(*lease, stop);
          MarkChecked(*lease, stop);
        }
        return outcome;
      }
    }
    CreatePrivateDirectories(options_.data_directory);
    RunMigrations(*database_.Borrow(stop));
    return Outcome::Ok(Unit{});
  } catch (const std::exception& failure) {
    auto kind = StorageFailure::ExpectedKind(failure);
    if (!kind) throw;
    return Outcome::Fail(Error("schema." + std::string(*kind), failure.what()));
  }
}

std::optional<SqliteSchemaInitializer::Outcome> SqliteSchemaInitializer::CheckedBefore(
    Connection& connection) const {
  std::optional<std::string> stored;
  int64_t cookie = 0;
  int64_t marked = 0;
  try {
    sqlite::Statement query = connection.Prepare(kCheckedState);
    if (!query.Step()) return std::nullopt;
    stored = query.OptionalText(0);
    cookie = query.Int64(1);
    marked = query.Int64(2);
  } catch (const sqlite::SqliteError&) {
    return std::nullopt;  // no schema_metadata table: the full check decides
  }
  if (!stored || marked == 0 || marked != Mark(cookie)) return std::nullopt;
  return VersionOutcome(*stored);
}

SqliteSchemaInitializer::Outcome SqliteSchemaInitializer::VersionOutcome(
    const std::string& stored) const {
  std::optional<int32_t> version = common::ParseInt32(stored);
  if (version && *version > SqliteSchema::kVersion) {
    return Outcome::Fail(Error(
        "schema.future_version",
        "Database schema version " + std::to_string(*version) +
            " is newer than this binary supports (" + std::to_string(SqliteSchema::kVersion) +
            "). Run a newer version of Drov or delete " + options_.DatabasePath() +
            " to reset."));
  }
  // An older or unreadable version text is left as it is.
  return Outcome::Ok(Unit{});
}

bool SqliteSchemaInitializer::IsCompatible(Connection& connection) {
  // It asks SQLite's parsed schema directly: the table names in one query,
  // then, per table, whether a statement naming its required columns
  // compiles (column names resolve ignoring case, as the check wants).
  std::set<std::string, std::less<>> tables;
  sqlite::Statement names = connection.Prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
  while (names.Step()) tables.insert(names.Text(0));
  for (std::string_view table : SqliteSchema::RequiredTables()) {
    if (tables.find(table) == tables.end()) return false;
  }

  std::vector<std::pair<std::string_view, std::string>> selects;  // table, column list
  for (const RequiredColumn& required : SqliteSchema::RequiredColumns()) {
    auto it = std::find_if(selects.begin(), selects.end(),
                           [&](const auto& entry) { return entry.first == required.table; });
    if (it == selects.end()) {
      selects.emplace_back(required.table, std::string(required.column));
    } else {
      it->second += ", " + std::string(required.column);
    }
  }
  for (const auto& [table, columns] : selects) {
    try {
      connection.Prepare("SELECT " + columns + " FROM " + std::string(table));
    } catch (const sqlite::SqliteError& failure) {
      if (common::Contains(failure.what(), "no such column")) return false;
      throw;
    }
  }
  return true;
}

SqliteSchemaInitializer::Outcome SqliteSchemaInitializer::CheckSchemaVersion(Connection& connection) {
  bool has_metadata = false;
  std::optional<std::string> stored;
  try {
    sqlite::Statement count = connection.Prepare(kCountTable);
    count.Bind("@name", "schema_metadata");
    has_metadata = count.ScalarInt64() > 0;
    if (has_metadata) {
      stored = connection.Prepare("SELECT value FROM schema_metadata WHERE key = 'schema_version'")
                   .ScalarText();
    }
  } catch (const std::exception& failure) {
    // A complete database whose version cannot be read is still usable.
    if (!StorageFailure::IsExpected(failure)) throw;
  }

  if (stored) return VersionOutcome(*stored);

  try {
    if (!has_metadata) connection.ExecuteScript(SqliteSchema::CreateSchemaMetadataStatement());
    UpsertSchemaVersion(connection);
  } catch (const std::exception& failure) {
    // A later process writes the version; this one can work without it.
    if (!StorageFailure::IsExpected(failure)) throw;
  }
  return Outcome::Ok(Unit{});
}

void SqliteSchemaInitializer::UseWriteAheadLog(Connection& connection, const std::stop_token& stop) {
  // Connections commit with synchronous=NORMAL, which is crash-safe only in
  // WAL mode; a complete database made elsewhere is switched once.
  try {
    std::optional<std::string> mode = connection.Prepare("PRAGMA journal_mode").ScalarText();
    if (mode && common::EqualsIgnoreCaseAscii(*mode, "wal")) return;
    // The switch needs the database to itself; it is worth a short wait
    // only, since a later process can switch it as well.
    connection.UseFor(stop, kShortWait);
    connection.ExecuteScript("PRAGMA journal_mode=WAL;");
  } catch (const std::exception& failure) {
    // The database works in its old mode too.
    if (!StorageFailure::IsExpected(failure)) throw;
  }
}

void SqliteSchemaInitializer::MarkChecked(Connection& connection, const std::stop_token& stop) {
  // Best effort with a short wait: a process that cannot record the mark
  // only leaves the full check to the next one.
  try {
    connection.UseFor(stop, kShortWait);
    connection.ExecuteScript("BEGIN IMMEDIATE;");
    connection.ExecuteScript(MarkStatement(connection));
    connection.ExecuteScript("COMMIT;");
  } catch (const std::exception& failure) {
    connection.RollbackQuietly();
    if (!StorageFailure::IsExpected(failure)) throw;
  }
}

void SqliteSchemaInitializer::RunMigrations(Connection& connection) {
  // Both pragmas are ignored inside a transaction. WAL lets readers and one
  // writer work at once and makes a commit cheap; it stays with the file.
  // Foreign keys are never enforced by drov, and must not be while
  // markdown_sections is dropped and replaced.
  connection.ExecuteScript("PRAGMA journal_mode=WAL;\r\nPRAGMA foreign_keys=OFF;");
  // One immediate transaction: a crash leaves the database as it was, and a
  // second process migrating at the same time waits for the write lock and
  // then finds every step done.
  connection.ExecuteScript("BEGIN IMMEDIATE;");
  try {
    connection.ExecuteScript(SqliteSchema::CreationScript());
    if (CodeFactsHaveEarlierLayout(connection)) {
      connection.ExecuteScript(SqliteSchema::CodeReferenceRebuildScript());
      connection.ExecuteScript(SqliteSchema::CreationScript());
    }
    for (const RequiredColumn& required : SqliteSchema::RequiredColumns()) {
      AddColumnIfMissing(connection, required.table, required.column, required.definition);
    }
    if (MarkdownSectionsHasHeadingPathUnique(connection)) {
      RebuildMarkdownSectionsWithoutHeadingPathUnique(connection);
      CreateMarkdownSectionIndexes(connection);
    }
    UpsertSchemaVersion(connection);
    // The schema is complete now: later processes may skip the check.
    connection.ExecuteScript(MarkStatement(connection));
    connection.ExecuteScript("COMMIT;");
  } catch (...) {
    connection.RollbackQuietly();
    throw;
  }
  // A new schema fills the write-ahead log with dozens of pages that every
  // later connection would read again; fold them into the database now.
  connection.ExecuteScript("PRAGMA wal_checkpoint(TRUNCATE);");
}

void SqliteSchemaInitializer::AddColumnIfMissing(Connection& connection, std::string_view table,
                                                 std::string_view column,
                                                 std::string_view definition) {
  std::string sql = "ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) +
                    " " + std::string(definition);
  try {
    connection.ExecuteScript(sql);
  } catch (const sqlite::SqliteError& failure) {
    // SQLite refuses a duplicate when it compiles the statement, so the
    // transaction goes on; a duplicate means the column is there.
    if (!common::ContainsIgnoreCase(failure.what(), "duplicate column name")) throw;
  }
}

bool SqliteSchemaInitializer::MarkdownSectionsHasHeadingPathUnique(Connection& connection) {
  return common::ContainsIgnoreCase(TableDefinition(connection, "markdown_sections"),
                                    "UNIQUE(file_path, heading_path)");
}

bool SqliteSchemaInitializer::CodeFactsHaveEarlierLayout(Connection& connection) {
  return !common::ContainsIgnoreCase(TableDefinition(connection, "code_references"), "file_id") ||
         !common::ContainsIgnoreCase(TableDefinition(connection, "code_dependency_edges"), "class_id");
}

void SqliteSchemaInitializer::RebuildMarkdownSectionsWithoutHeadingPathUnique(
    Connection& connection) {
  connection.ExecuteScript(SqliteSchema::MarkdownSectionRebuildScript());
}

void SqliteSchemaInitializer::CreateMarkdownSectionIndexes(Connection& connection) {
  connection.ExecuteScript(SqliteSchema::MarkdownSectionIndexScript());
}

void SqliteSchemaInitializer::UpsertSchemaVersion(Connection& connection) {
  connection.ExecuteScript(SqliteSchema::UpsertSchemaVersionStatement());
}

}  // namespace drov::infrastructure::storage

#ifndef DROV_INFRASTRUCTURE_STORAGE_SQLITE_SQLITE_STATEMENT_H_
#define DROV_INFRASTRUCTURE_STORAGE_SQLITE_SQLITE_STATEMENT_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "infrastructure/storage/sqlite/waiting_writers.h"

struct sqlite3;
struct sqlite3_stmt;

namespace drov::infrastructure::storage::sqlite {

/// What to do when a statement finds the database busy or locked because
/// another connection (often another drov process) holds a lock: pause and
/// try again until the limit, counted from the statement's first try.
struct BusyRetryPolicy {
  std::chrono::milliseconds pause{150};
  std::chrono::milliseconds limit{30000};
};

/// A compiled statement of a Connection, finalised by the destructor. Bind
/// values by parameter name ("@name"), then Step() through the rows or Run()
/// it to completion. Not to outlive its connection.
class Statement {
 public:
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  /// Binding a name the statement does not hold is a programming error
  /// (std::invalid_argument).
  Statement& Bind(std::string_view name, std::string_view text);
  Statement& Bind(std::string_view name, const char* text) { return Bind(name, std::string_view(text)); }
  Statement& Bind(std::string_view name, const std::string& text) {
    return Bind(name, std::string_view(text));
  }
  Statement& Bind(std::string_view name, const std::optional<std::string>& text);
  Statement& Bind(std::string_view name, int64_t value);
  Statement& Bind(std::string_view name, int value) { return Bind(name, static_cast<int64_t>(value)); }
  Statement& Bind(std::string_view name, double value);
  Statement& BindNull(std::string_view name);

  /// Binding by position, for statements run once per row of a large batch:
  /// resolve each name once with ParameterIndex, then rebind by number.
  int ParameterIndex(std::string_view name) const;
  Statement& BindAt(int index, std::string_view text);
  Statement& BindAt(int index, const char* text) { return BindAt(index, std::string_view(text)); }
  Statement& BindAt(int index, const std::string& text) { return BindAt(index, std::string_view(text)); }
  Statement& BindAt(int index, const std::optional<std::string>& text);
  Statement& BindAt(int index, int64_t value);
  Statement& BindAt(int index, int value) { return BindAt(index, static_cast<int64_t>(value)); }
  Statement& BindAt(int index, double value);
  Statement& BindNullAt(int index);

  /// Advances to the next row: true when a row is available, false when the
  /// statement has finished. A busy or locked database before the first row
  /// is retried by the connection's policy; other errors throw SqliteError.
  bool Step();
  /// Steps until the statement has finished, discarding rows. Run and the
  /// Scalar calls leave the statement reset, ready for new bindings.
  void Run();
  /// Runs the statement and returns the first column of its first row, or
  /// nothing when there is no row or the value is NULL.
  std::optional<std::string> ScalarText();
  /// Runs the statement and returns the first column of its first row as an
  /// integer (0 when there is no row).
  int64_t ScalarInt64();
  /// Rewinds the statement so it can run again; bindings are kept.
  void Reset();

  bool IsNull(int column) const;
  /// The column as UTF-8 text (empty for NULL).
  std::string Text(int column) const;
  std::optional<std::string> OptionalText(int column) const;
  int64_t Int64(int column) const;
  double Double(int column) const;

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* stmt, std::stop_token stop, BusyRetryPolicy policy)
      : db_(db), stmt_(stmt), stop_(std::move(stop)), policy_(policy) {}

  void CheckBind(int rc) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::stop_token stop_;
  BusyRetryPolicy policy_;
  bool has_row_since_reset_ = false;
};

namespace detail {

/// True for the result codes that mean "another connection holds a lock":
/// SQLITE_BUSY and SQLITE_LOCKED with any extension.
bool IsBusyCode(int rc);

/// Runs `attempt` (which returns a SQLite result code) until it returns a
/// code that is not busy or the policy's limit has passed, pausing between
/// tries; the pause ends early with the cancellation error when `stop` is
/// requested. Returns the last code.
/// From its first busy answer on, the wait is announced for the holder of
/// the lock to see (WaitingWriters).
template <typename Attempt>
int RetryWhileBusy(Attempt attempt, sqlite3* db, const std::stop_token& stop,
                   const BusyRetryPolicy& policy);

void PauseForRetry(const std::stop_token& stop, std::chrono::milliseconds pause);
void ThrowIfStopRequested(const std::stop_token& stop);

template <typename Attempt>
int RetryWhileBusy(Attempt attempt, sqlite3* db, const std::stop_token& stop,
                   const BusyRetryPolicy& policy) {
  const auto start = std::chrono::steady_clock::now();
  std::optional<WaitingWriters::Announcement> waiting;
  for (;;) {
    ThrowIfStopRequested(stop);
    int rc = attempt();
    if (!IsBusyCode(rc) || std::chrono::steady_clock::now() - start >= policy.limit) return rc;
    if (!waiting) waiting.emplace(db);
    PauseForRetry(stop, policy.pause);
  }
}

}  // namespace detail

}  // namespace drov::infrastructure::storage::sqlite

#endif  // DROV_INFRASTRUCTURE_STORAGE_SQLITE_SQLITE_STATEMENT_H_

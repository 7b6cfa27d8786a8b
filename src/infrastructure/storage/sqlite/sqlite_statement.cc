#include "infrastructure/storage/sqlite/sqlite_statement.h"

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "common/cancellation.h"
#include "infrastructure/storage/sqlite/sqlite_error.h"

namespace drov::infrastructure::storage::sqlite {

namespace detail {

bool IsBusyCode(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

void PauseForRetry(const std::stop_token& stop, std::chrono::milliseconds pause) {
  common::BeforeBlockingWait();
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, pause, [] { return false; });
  ThrowIfStopRequested(stop);
}

void ThrowIfStopRequested(const std::stop_token& stop) { common::ThrowIfCancellationRequested(stop); }

}  // namespace detail

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      stop_(std::move(other.stop_)),
      policy_(other.policy_),
      has_row_since_reset_(other.has_row_since_reset_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    stop_ = std::move(other.stop_);
    policy_ = other.policy_;
    has_row_since_reset_ = other.has_row_since_reset_;
  }
  return *this;
}

int Statement::ParameterIndex(std::string_view name) const {
  std::string key(name);
  int index = sqlite3_bind_parameter_index(stmt_, key.c_str());
  if (index == 0) throw std::invalid_argument("statement has no parameter " + key);
  return index;
}

void Statement::CheckBind(int rc) const {
  if (rc != SQLITE_OK) throw SqliteError(rc, sqlite3_errmsg(db_));
}

Statement& Statement::Bind(std::string_view name, std::string_view text) {
  return BindAt(ParameterIndex(name), text);
}

Statement& Statement::Bind(std::string_view name, const std::optional<std::string>& text) {
  return BindAt(ParameterIndex(name), text);
}

Statement& Statement::Bind(std::string_view name, int64_t value) {
  return BindAt(ParameterIndex(name), value);
}

Statement& Statement::Bind(std::string_view name, double value) {
  return BindAt(ParameterIndex(name), value);
}

Statement& Statement::BindNull(std::string_view name) { return BindNullAt(ParameterIndex(name)); }

Statement& Statement::BindAt(int index, std::string_view text) {
  // The length is explicit, so text holding NUL characters is kept whole.
  CheckBind(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::BindAt(int index, const std::optional<std::string>& text) {
  return text ? BindAt(index, std::string_view(*text)) : BindNullAt(index);
}

Statement& Statement::BindAt(int index, int64_t value) {
  CheckBind(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::BindAt(int index, double value) {
  CheckBind(sqlite3_bind_double(stmt_, index, value));
  return *this;
}

Statement& Statement::BindNullAt(int index) {
  CheckBind(sqlite3_bind_null(stmt_, index));
  return *this;
}

bool Statement::Step() {
  int rc;
  if (has_row_since_reset_) {
    // Rows already handed out cannot be taken back, so a lock met in the
    // middle of a result is an error rather than a reason to start over.
    detail::ThrowIfStopRequested(stop_);
    rc = sqlite3_step(stmt_);
  } else {
    rc = detail::RetryWhileBusy(
        [this] {
          int step_rc = sqlite3_step(stmt_);
          if (detail::IsBusyCode(step_rc)) sqlite3_reset(stmt_);
          return step_rc;
        },
        db_, stop_, policy_);
  }
  if (rc == SQLITE_ROW) {
    has_row_since_reset_ = true;
    return true;
  }
  if (rc == SQLITE_DONE) return false;
  throw SqliteError(rc, sqlite3_errmsg(db_));
}

void Statement::Run() {
  while (Step()) {
  }
  Reset();
}

std::optional<std::string> Statement::ScalarText() {
  std::optional<std::string> value;
  if (Step()) value = OptionalText(0);
  Reset();
  return value;
}

int64_t Statement::ScalarInt64() {
  int64_t value = Step() ? Int64(0) : 0;
  Reset();
  return value;
}

void Statement::Reset() {
  sqlite3_reset(stmt_);
  has_row_since_reset_ = false;
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::string Statement::Text(int column) const {
  const auto* text = sqlite3_column_text(stmt_, column);
  if (text == nullptr) return {};
  int size = sqlite3_column_bytes(stmt_, column);
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
}

std::optional<std::string> Statement::OptionalText(int column) const {
  if (IsNull(column)) return std::nullopt;
  return Text(column);
}

int64_t Statement::Int64(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::Double(int column) const { return sqlite3_column_double(stmt_, column); }

}  // namespace drov::infrastructure::storage::sqlite

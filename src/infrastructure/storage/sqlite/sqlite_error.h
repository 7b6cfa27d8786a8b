#ifndef DROV_INFRASTRUCTURE_STORAGE_SQLITE_SQLITE_ERROR_H_
#define DROV_INFRASTRUCTURE_STORAGE_SQLITE_SQLITE_ERROR_H_

#include <stdexcept>
#include <string>

namespace drov::infrastructure::storage::sqlite {

/// An error reported by the SQLite library: a failed open, prepare or step,
/// a constraint violation, a file that is not a database, a busy database
/// that stayed busy past the retry limit. The storage layer counts it as an
/// expected failure (see StorageFailure).
class SqliteError : public std::runtime_error {
 public:
  /// `result_code` is SQLite's extended result code; the message is SQLite's
  /// own text for it, prefixed with the primary code.
  SqliteError(int result_code, const std::string& sqlite_message);

  /// The primary result code (SQLITE_BUSY, SQLITE_NOTADB, ...).
  int primary_code() const { return result_code_ & 0xff; }
  /// The extended result code as SQLite reported it.
  int result_code() const { return result_code_; }

 private:
  int result_code_;
};

}  // namespace drov::infrastructure::storage::sqlite

#endif  // DROV_INFRASTRUCTURE_STORAGE_SQLITE_SQLITE_ERROR_H_

#ifndef DROV_INFRASTRUCTURE_STORAGE_STORAGE_FAILURE_H_
#define DROV_INFRASTRUCTURE_STORAGE_STORAGE_FAILURE_H_

#include <exception>
#include <optional>
#include <string_view>

#include "common/result.h"

namespace drov::infrastructure::storage {

/// Sorts the failures that storage work can be expected to meet from the ones
/// it cannot, and turns them into Error values of the "storage." family.
///
/// Expected are exactly three kinds: a SqliteError (a database error), an I/O
/// error (std::filesystem::filesystem_error, std::ios_base::failure) and an
/// access denial (a std::system_error whose code is EACCES or EPERM). Every
/// other exception, cancellation included, is left to the caller. Stateless.
class StorageFailure {
 public:
  /// The kind of an expected failure: "db_error", "access_denied" or
  /// "io_error"; nothing when the failure is not expected.
  static std::optional<std::string_view> ExpectedKind(const std::exception& failure);

  static bool IsExpected(const std::exception& failure) { return ExpectedKind(failure).has_value(); }

  /// "storage." and the kind, or "storage.error" for any other failure; the
  /// message is the exception's.
  static common::Error ToError(const std::exception& failure);

  /// Maps a schema gate error into the "storage." family: a code that begins
  /// with "schema." (case-sensitive) has that prefix replaced by "storage.";
  /// any other code, and the message, are kept.
  static common::Error ToError(const common::Error& error);
};

}  // namespace drov::infrastructure::storage

#endif  // DROV_INFRASTRUCTURE_STORAGE_STORAGE_FAILURE_H_

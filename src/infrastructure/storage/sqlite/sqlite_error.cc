#include "infrastructure/storage/sqlite/sqlite_error.h"

namespace drov::infrastructure::storage::sqlite {

SqliteError::SqliteError(int result_code, const std::string& sqlite_message)
    : std::runtime_error("SQLite Error " + std::to_string(result_code & 0xff) + ": '" +
                         sqlite_message + "'."),
      result_code_(result_code) {}

}  // namespace drov::infrastructure::storage::sqlite

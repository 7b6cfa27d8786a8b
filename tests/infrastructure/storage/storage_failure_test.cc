#include "infrastructure/storage/storage_failure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ios>
#include <stdexcept>
#include <system_error>

#include "common/cancellation.h"
#include "common/result.h"
#include "infrastructure/storage/sqlite/sqlite_error.h"

namespace drov::infrastructure::storage {
namespace {

using common::Error;

std::filesystem::filesystem_error FsError(std::errc code) {
  return std::filesystem::filesystem_error("op", "/x", std::make_error_code(code));
}

TEST(StorageFailureTest, ClassifiesExceptionsIntoStorageCodes) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    const char* code;  // nullptr: not expected
  };
  const Case cases[] = {
      {"sqlite", [] { throw sqlite::SqliteError(26, "file is not a database"); }, "storage.db_error"},
      {"file not found", [] { throw FsError(std::errc::no_such_file_or_directory); }, "storage.io_error"},
      {"not a directory", [] { throw FsError(std::errc::not_a_directory); }, "storage.io_error"},
      {"stream failure", [] { throw std::ios_base::failure("write failed"); }, "storage.io_error"},
      {"access denied", [] { throw FsError(std::errc::permission_denied); }, "storage.access_denied"},
      {"not permitted", [] { throw FsError(std::errc::operation_not_permitted); }, "storage.access_denied"},
      {"cancellation", [] { throw common::OperationCanceledError(); }, nullptr},
      {"format", [] { throw std::runtime_error("String 'x' was not recognized"); }, nullptr},
      {"invalid operation", [] { throw common::InvalidOperationError("Result is not Ok."); }, nullptr},
      {"argument", [] { throw std::invalid_argument("bad argument"); }, nullptr},
  };
  for (const Case& c : cases) {
    try {
      c.raise();
    } catch (const std::exception& e) {
      EXPECT_EQ(StorageFailure::IsExpected(e), c.code != nullptr) << c.name;
      Error error = StorageFailure::ToError(e);
      EXPECT_EQ(error.code, c.code ? c.code : "storage.error") << c.name;
      EXPECT_EQ(error.message, e.what()) << c.name;
    }
  }
}

TEST(StorageFailureTest, MapsOnlyTheExactSchemaPrefix) {
  const std::pair<const char*, const char*> cases[] = {
      {"schema.db_error", "storage.db_error"},
      {"schema.future_version", "storage.future_version"},
      {"Schema.db_error", "Schema.db_error"},
      {"SCHEMA.io_error", "SCHEMA.io_error"},
      {"schema_db_error", "schema_db_error"},
      {"SESSION_NOT_FOUND", "SESSION_NOT_FOUND"},
  };
  for (const auto& [in, out] : cases) {
    Error mapped = StorageFailure::ToError(Error(in, "same message"));
    EXPECT_EQ(mapped, Error(out, "same message")) << in;
  }
}

}  // namespace
}  // namespace drov::infrastructure::storage

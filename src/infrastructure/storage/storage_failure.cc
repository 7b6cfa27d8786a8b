#include "infrastructure/storage/storage_failure.h"

#include <filesystem>
#include <ios>
#include <string>
#include <system_error>

#include "infrastructure/storage/sqlite/sqlite_error.h"

namespace drov::infrastructure::storage {

namespace {

bool IsAccessDenial(const std::exception& failure) {
  const auto* system = dynamic_cast<const std::system_error*>(&failure);
  if (system == nullptr) return false;
  const std::error_code& code = system->code();
  return code == std::errc::permission_denied || code == std::errc::operation_not_permitted;
}

bool IsIoError(const std::exception& failure) {
  return dynamic_cast<const std::filesystem::filesystem_error*>(&failure) != nullptr ||
         dynamic_cast<const std::ios_base::failure*>(&failure) != nullptr;
}

}  // namespace

std::optional<std::string_view> StorageFailure::ExpectedKind(const std::exception& failure) {
  if (dynamic_cast<const sqlite::SqliteError*>(&failure) != nullptr) return "db_error";
  // A denial is usually also a file-system error; it is told apart first.
  if (IsAccessDenial(failure)) return "access_denied";
  if (IsIoError(failure)) return "io_error";
  return std::nullopt;
}

common::Error StorageFailure::ToError(const std::exception& failure) {
  auto kind = ExpectedKind(failure);
  return common::Error("storage." + std::string(kind.value_or("error")), failure.what());
}

common::Error StorageFailure::ToError(const common::Error& error) {
  constexpr std::string_view kSchemaPrefix = "schema.";
  if (error.code.rfind(kSchemaPrefix, 0) == 0) {
    return common::Error("storage." + error.code.substr(kSchemaPrefix.size()), error.message);
  }
  return error;
}

}  // namespace drov::infrastructure::storage

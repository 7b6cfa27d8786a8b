#include "infrastructure/storage/sqlite_storage_provisioner.h"

#include "infrastructure/storage/private_directory.h"
#include "infrastructure/storage/storage_failure.h"

namespace drov::infrastructure::storage {

using common::Result;
using common::Unit;

Result<Unit> SqliteStorageProvisioner::Provision(std::stop_token stop) const {
  auto gate = schema_initializer_.Init(stop);
  // The caller reports the gate's own "schema." failure.
  if (!gate.IsOk()) return gate;
  try {
    CreatePrivateDirectories(options_.ArtifactsDirectory());
  } catch (const std::exception& failure) {
    if (!StorageFailure::IsExpected(failure)) throw;
    return Result<Unit>::Fail(StorageFailure::ToError(failure));
  }
  return Result<Unit>::Ok(Unit{});
}

}  // namespace drov::infrastructure::storage

#ifndef DROV_INFRASTRUCTURE_STORAGE_SQLITE_STORAGE_PROVISIONER_H_
#define DROV_INFRASTRUCTURE_STORAGE_SQLITE_STORAGE_PROVISIONER_H_

#include "application/ports/storage_provisioner.h"
#include "infrastructure/storage/drov_data_options.h"
#include "infrastructure/storage/sqlite_schema_initializer.h"

namespace drov::infrastructure::storage {

/// IStorageProvisioner: passes the schema gate (which creates or migrates
/// drov.db) and creates the artifacts directory owner-only when missing.
class SqliteStorageProvisioner : public application::ports::IStorageProvisioner {
 public:
  SqliteStorageProvisioner(DrovDataOptions options, SqliteSchemaInitializer& schema_initializer)
      : options_(std::move(options)), schema_initializer_(schema_initializer) {}

  common::Result<common::Unit> Provision(std::stop_token stop) const override;

 private:
  const DrovDataOptions options_;
  SqliteSchemaInitializer& schema_initializer_;
};

}  // namespace drov::infrastructure::storage

#endif  // DROV_INFRASTRUCTURE_STORAGE_SQLITE_STORAGE_PROVISIONER_H_

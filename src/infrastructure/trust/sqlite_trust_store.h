#ifndef DROV_INFRASTRUCTURE_TRUST_SQLITE_TRUST_STORE_H_
#define DROV_INFRASTRUCTURE_TRUST_SQLITE_TRUST_STORE_H_

#include <stop_token>
#include <string>
#include <vector>

#include "application/ports/i_trust_store.h"
#include "infrastructure/storage/drov_data_options.h"
#include "infrastructure/storage/sqlite_schema_initializer.h"

namespace drov::infrastructure::trust {

/// ITrustStore over the trust_records table of drov.db, one row per project
/// root and filter file. Each call opens its own connection after the shared
/// schema gate and runs one statement, so concurrent processes rely on
/// SQLite's locking alone. Expected storage failures (database, I/O, access)
/// are logged at Debug level and answered with the neutral value: not
/// trusted, no records, or a failed grant. Cancellation and a stored time
/// that cannot be read back reach the caller as exceptions.
class SqliteTrustStore : public application::ports::ITrustStore {
 public:
  SqliteTrustStore(storage::DrovDataOptions options, storage::SqliteSchemaInitializer& schema)
      : options_(std::move(options)), schema_(schema) {}

  bool IsTrusted(const std::string& project_root, const std::string& filter_file_path,
                 const std::string& file_hash) const override;
  common::Result<common::Unit> Grant(const domain::filters::TrustRecord& record,
                                     std::stop_token stop) const override;
  std::vector<domain::filters::TrustRecord> GetAll(std::stop_token stop) const override;

 private:
  const storage::DrovDataOptions options_;
  storage::SqliteSchemaInitializer& schema_;
};

}  // namespace drov::infrastructure::trust

#endif  // DROV_INFRASTRUCTURE_TRUST_SQLITE_TRUST_STORE_H_

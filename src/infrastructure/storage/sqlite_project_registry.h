#ifndef DROV_INFRASTRUCTURE_STORAGE_SQLITE_PROJECT_REGISTRY_H_
#define DROV_INFRASTRUCTURE_STORAGE_SQLITE_PROJECT_REGISTRY_H_

#include "application/ports/project_registry.h"
#include "infrastructure/storage/drov_data_options.h"
#include "infrastructure/storage/sqlite_schema_initializer.h"

namespace drov::infrastructure::storage {

namespace sqlite {
class Statement;
}

/// IProjectRegistry on the project_registrations table of drov.db: one row
/// per (root path, agent key), upserted by Register. Each call passes the
/// schema gate and uses a connection of its own.
class SqliteProjectRegistry : public application::ports::IProjectRegistry {
 public:
  SqliteProjectRegistry(DrovDataOptions options, SqliteSchemaInitializer& schema)
      : options_(std::move(options)), schema_(schema) {}

  common::Result<common::Unit> Register(const std::string& project_root,
                                        const std::string& agent_key,
                                        std::stop_token stop) const override;
  common::Result<common::Unit> Unregister(const std::string& project_root,
                                          const std::string& agent_key,
                                          std::stop_token stop) const override;
  /// A stored time that does not parse throws (it is no storage failure).
  std::vector<domain::projects::ProjectRegistration> GetByAgent(
      const std::string& agent_key, std::stop_token stop) const override;

 private:
  static std::vector<domain::projects::ProjectRegistration> ReadRegistrations(
      sqlite::Statement& query);

  const DrovDataOptions options_;
  SqliteSchemaInitializer& schema_;
};

}  // namespace drov::infrastructure::storage

#endif  // DROV_INFRASTRUCTURE_STORAGE_SQLITE_PROJECT_REGISTRY_H_

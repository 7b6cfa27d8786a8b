#ifndef DROV_INFRASTRUCTURE_STORAGE_SQLITE_PARSE_METRICS_REPOSITORY_H_
#define DROV_INFRASTRUCTURE_STORAGE_SQLITE_PARSE_METRICS_REPOSITORY_H_

#include "application/ports/parse_metrics_repository.h"
#include "infrastructure/storage/drov_data_options.h"
#include "infrastructure/storage/sqlite_schema_initializer.h"

namespace drov::infrastructure::storage {

/// IParseMetricsRepository on the parse_metrics table of drov.db. Side work:
/// a failed schema gate makes both calls silent no-ops; an expected storage
/// failure is logged at Debug and absorbed. A stored tier or time that cannot
/// be read back throws from Query (that is corruption, not unavailability).
class SqliteParseMetricsRepository : public application::ports::IParseMetricsRepository {
 public:
  SqliteParseMetricsRepository(DrovDataOptions options, SqliteSchemaInitializer& schema)
      : options_(std::move(options)), schema_(schema) {}

  void Record(const domain::metrics::ParseMetricsRecord& record,
              std::stop_token stop) const override;
  std::vector<domain::metrics::ParseMetricsRecord> Query(int32_t limit,
                                                         std::stop_token stop) const override;

 private:
  const DrovDataOptions options_;
  SqliteSchemaInitializer& schema_;
};

}  // namespace drov::infrastructure::storage

#endif  // DROV_INFRASTRUCTURE_STORAGE_SQLITE_PARSE_METRICS_REPOSITORY_H_

#ifndef DROV_INFRASTRUCTURE_STORAGE_SQLITE_EVIDENCE_LEDGER_H_
#define DROV_INFRASTRUCTURE_STORAGE_SQLITE_EVIDENCE_LEDGER_H_

#include "application/ports/evidence_ledger.h"
#include "infrastructure/storage/drov_data_options.h"
#include "infrastructure/storage/sqlite_schema_initializer.h"

namespace drov::infrastructure::storage {

/// IEvidenceLedger on evidence_records and command_metrics of drov.db: one
/// row per call, written on a connection of its own, stored exactly as
/// given (nothing filled in or checked, an already stored id ignored).
/// Side work: a failed schema gate makes a call a silent no-op; an expected
/// storage failure is logged at Debug and absorbed. Cancellation and every
/// other exception reach the caller.
class SqliteEvidenceLedger : public application::ports::IEvidenceLedger {
 public:
  SqliteEvidenceLedger(DrovDataOptions options, SqliteSchemaInitializer& schema)
      : options_(std::move(options)), schema_(schema) {}

  void RecordToolCall(const domain::sessions::ToolCallRecord& record,
                      std::stop_token stop) const override;
  void RecordCommandMetrics(const domain::runner::CommandMetricsRecord& record,
                            std::stop_token stop) const override;

 private:
  void Insert(const common::Guid& id, const common::Guid& session_id,
              const common::DateTimeOffset& recorded_at, std::string_view kind,
              const std::string& payload, std::stop_token stop) const;

  const DrovDataOptions options_;
  SqliteSchemaInitializer& schema_;
};

}  // namespace drov::infrastructure::storage

#endif  // DROV_INFRASTRUCTURE_STORAGE_SQLITE_EVIDENCE_LEDGER_H_

#ifndef DROV_INFRASTRUCTURE_NOOP_NOOP_EVIDENCE_LEDGER_H_
#define DROV_INFRASTRUCTURE_NOOP_NOOP_EVIDENCE_LEDGER_H_

#include "application/ports/evidence_ledger.h"

namespace drov::infrastructure::noop {

/// Stands in for the evidence ledger until storage is wired: records
/// nothing, as the real ledger does when its database is unavailable.
class NoopEvidenceLedger final : public application::ports::IEvidenceLedger {
 public:
  void RecordCommandMetrics(const domain::runner::CommandMetricsRecord&,
                            std::stop_token) const override {}
};

}  // namespace drov::infrastructure::noop

#endif  // DROV_INFRASTRUCTURE_NOOP_NOOP_EVIDENCE_LEDGER_H_

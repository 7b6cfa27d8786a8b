#ifndef DROV_INFRASTRUCTURE_NOOP_NOOP_EVIDENCE_LEDGER_H_
#define DROV_INFRASTRUCTURE_NOOP_NOOP_EVIDENCE_LEDGER_H_

#include "application/ports/evidence_ledger.h"

namespace drov::infrastructure::noop {

/// Stands in for the evidence ledger where none is wanted (tests of the run
/// path): records nothing, as the real ledger does when its database is
/// unavailable.
class NoopEvidenceLedger final : public application::ports::IEvidenceLedger {
 public:
  void RecordToolCall(const domain::sessions::ToolCallRecord&, std::stop_token) const override {}
  void RecordCommandMetrics(const domain::runner::CommandMetricsRecord&,
                            std::stop_token) const override {}
};

}  // namespace drov::infrastructure::noop

#endif  // DROV_INFRASTRUCTURE_NOOP_NOOP_EVIDENCE_LEDGER_H_

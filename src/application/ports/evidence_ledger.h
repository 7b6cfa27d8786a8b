#ifndef DROV_APPLICATION_PORTS_EVIDENCE_LEDGER_H_
#define DROV_APPLICATION_PORTS_EVIDENCE_LEDGER_H_

#include <stop_token>

#include "domain/runner/command_metrics_record.h"
#include "domain/sessions/evidence_record.h"

namespace drov::application::ports {

/// The write-only journal of what agents did through Drov. Side work of its
/// callers: an expected storage failure is logged and swallowed. Safe for
/// concurrent calls.
class IEvidenceLedger {
 public:
  virtual ~IEvidenceLedger() = default;

  /// Appends the tool call's evidence row (a second record with the same id
  /// is ignored).
  virtual void RecordToolCall(const domain::sessions::ToolCallRecord& record,
                              std::stop_token stop) const = 0;

  /// Appends the run's metrics row (a second record with the same id is
  /// ignored).
  virtual void RecordCommandMetrics(const domain::runner::CommandMetricsRecord& record,
                                    std::stop_token stop) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_EVIDENCE_LEDGER_H_

#ifndef DROV_DOMAIN_RUNNER_COMMAND_METRICS_RECORD_H_
#define DROV_DOMAIN_RUNNER_COMMAND_METRICS_RECORD_H_

#include <cstdint>
#include <optional>
#include <string>

#include "common/guid.h"
#include "common/time_format.h"

namespace drov::domain::runner {

/// One command run's metrics row, built by the command runner service and
/// stored by the evidence ledger. A record made with the defaults has a fresh
/// id (also the run id of the same run's parse-metrics row) and the current
/// UTC time.
struct CommandMetricsRecord {
  common::Guid id = common::Guid::NewGuid();
  /// All zero when no session could be resolved.
  common::Guid session_id;
  common::DateTimeOffset recorded_at = common::DateTimeOffset::UtcNow();
  /// The invocation's original command line.
  std::string command;
  int exit_code = 0;
  /// Whole milliseconds, fractions cut off.
  std::int64_t duration_ms = 0;
  /// Token count of the output before reduction.
  int original_tokens = 0;
  /// Token count of the final text.
  int compressed_tokens = 0;
  /// The reducer whose result was kept, or "passthrough".
  std::string reducer_id;
  /// The artifact holding the full output, when one was stored.
  std::optional<common::Guid> tee_artifact_id;

  friend bool operator==(const CommandMetricsRecord&, const CommandMetricsRecord&) = default;
};

}  // namespace drov::domain::runner

#endif  // DROV_DOMAIN_RUNNER_COMMAND_METRICS_RECORD_H_

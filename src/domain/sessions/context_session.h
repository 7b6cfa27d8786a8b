#ifndef DROV_DOMAIN_SESSIONS_CONTEXT_SESSION_H_
#define DROV_DOMAIN_SESSIONS_CONTEXT_SESSION_H_

#include <optional>
#include <string>

#include "common/guid.h"
#include "common/time_format.h"
#include "domain/sessions/session_binding.h"
#include "domain/sessions/session_stats.h"

namespace drov::domain::sessions {

/// One session of a coding agent in a project. Runs and tool calls record
/// their work against the current session's id. A session made with the
/// defaults has a fresh id and the current UTC time as creation and update
/// time. Times compare as instants.
struct ContextSession {
  common::Guid id = common::Guid::NewGuid();
  /// The text the session is filed under; found by exact comparison.
  std::string project_root;
  std::optional<SessionBinding> binding;
  SessionStats stats;
  common::DateTimeOffset created_at = common::DateTimeOffset::UtcNow();
  /// Decides which session of a project is the latest; written only by
  /// creation and checkpoints.
  common::DateTimeOffset updated_at = common::DateTimeOffset::UtcNow();
  std::optional<common::DateTimeOffset> checkpointed_at;

  friend bool operator==(const ContextSession&, const ContextSession&) = default;
};

}  // namespace drov::domain::sessions

#endif  // DROV_DOMAIN_SESSIONS_CONTEXT_SESSION_H_

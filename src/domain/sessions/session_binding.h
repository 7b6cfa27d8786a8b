#ifndef DROV_DOMAIN_SESSIONS_SESSION_BINDING_H_
#define DROV_DOMAIN_SESSIONS_SESSION_BINDING_H_

#include <optional>
#include <string>

namespace drov::domain::sessions {

/// The agent-side identifiers a session is bound to. A stored binding has at
/// least one member present.
struct SessionBinding {
  /// The coding agent's own session id; a session resolved with one is found
  /// by it later.
  std::optional<std::string> ombrix_agent_session_id;
  /// Carried and stored; set by nothing but a stored row.
  std::optional<std::string> external_ref;

  friend bool operator==(const SessionBinding&, const SessionBinding&) = default;
};

}  // namespace drov::domain::sessions

#endif  // DROV_DOMAIN_SESSIONS_SESSION_BINDING_H_

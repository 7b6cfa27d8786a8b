#ifndef DROV_APPLICATION_PORTS_SESSION_RESOLVER_H_
#define DROV_APPLICATION_PORTS_SESSION_RESOLVER_H_

#include <stop_token>

#include "common/result.h"
#include "domain/sessions/context_session.h"
#include "domain/sessions/session_resolve_options.h"

namespace drov::application::ports {

/// Finds the current session: by explicit id, by the agent's own session id,
/// or the latest of the project; creates one when none is found and the
/// options allow it. Safe for concurrent calls.
class ISessionResolver {
 public:
  virtual ~ISessionResolver() = default;

  /// Fails with "SESSION_NOT_FOUND" when nothing is found and creation is not
  /// allowed, or with a "storage." code when a new session cannot be saved.
  virtual common::Result<domain::sessions::ContextSession> Resolve(
      const domain::sessions::SessionResolveOptions& options, std::stop_token stop) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_SESSION_RESOLVER_H_

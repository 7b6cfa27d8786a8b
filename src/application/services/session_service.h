#ifndef DROV_APPLICATION_SERVICES_SESSION_SERVICE_H_
#define DROV_APPLICATION_SERVICES_SESSION_SERVICE_H_

#include <stop_token>

#include "application/ports/session_repository.h"
#include "application/ports/session_resolver.h"
#include "common/guid.h"
#include "common/result.h"
#include "domain/sessions/context_session.h"
#include "domain/sessions/session_resolve_options.h"

namespace drov::application::services {

/// The four operations of the `session` command over the resolver and the
/// repository. Keeps no per-call state; the ports must outlive it.
class SessionService {
 public:
  SessionService(const ports::ISessionRepository& repository,
                 const ports::ISessionResolver& resolver)
      : repository_(repository), resolver_(resolver) {}

  /// The found session, or a new one (creation is always allowed).
  common::Result<domain::sessions::ContextSession> Init(
      domain::sessions::SessionResolveOptions options, std::stop_token stop) const;

  /// The found session, or "SESSION_NOT_FOUND" (creation is never allowed).
  common::Result<domain::sessions::ContextSession> Status(
      domain::sessions::SessionResolveOptions options, std::stop_token stop) const;

  /// The stored session with that id, unchanged; nothing is written.
  common::Result<domain::sessions::ContextSession> Attach(const common::Guid& session_id,
                                                         std::stop_token stop) const;

  /// Stamps the stored session's checkpoint time and then its update time
  /// (two clock reads, in that order), saves it and returns the copy; the
  /// counters, binding and creation time are kept.
  common::Result<domain::sessions::ContextSession> Checkpoint(const common::Guid& session_id,
                                                             std::stop_token stop) const;

 private:
  const ports::ISessionRepository& repository_;
  const ports::ISessionResolver& resolver_;
};

}  // namespace drov::application::services

#endif  // DROV_APPLICATION_SERVICES_SESSION_SERVICE_H_

#ifndef DROV_INFRASTRUCTURE_NOOP_NOOP_SESSION_RESOLVER_H_
#define DROV_INFRASTRUCTURE_NOOP_NOOP_SESSION_RESOLVER_H_

#include "application/ports/session_resolver.h"

namespace drov::infrastructure::noop {

/// Stands in for session resolution where none is wanted (tests of the run
/// path): every resolution fails with "storage.error", so runs are recorded
/// under the all-zero session id.
class NoopSessionResolver final : public application::ports::ISessionResolver {
 public:
  common::Result<domain::sessions::ContextSession> Resolve(
      const domain::sessions::SessionResolveOptions&, std::stop_token) const override {
    return common::Result<domain::sessions::ContextSession>::Fail(
        common::Error("storage.error", "Session storage is not available."));
  }
};

}  // namespace drov::infrastructure::noop

#endif  // DROV_INFRASTRUCTURE_NOOP_NOOP_SESSION_RESOLVER_H_

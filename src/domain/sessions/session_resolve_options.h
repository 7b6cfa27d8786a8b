#ifndef DROV_DOMAIN_SESSIONS_SESSION_RESOLVE_OPTIONS_H_
#define DROV_DOMAIN_SESSIONS_SESSION_RESOLVE_OPTIONS_H_

#include <optional>
#include <string>

#include "common/guid.h"

namespace drov::domain::sessions {

/// How the current session is to be found. With nothing set, the latest
/// session of the current directory's project is taken and one is created
/// when the project has none.
struct SessionResolveOptions {
  std::optional<common::Guid> explicit_session_id;
  std::optional<std::string> ombrix_agent_session_id;
  std::optional<std::string> project_root;
  bool create_if_missing = true;

  friend bool operator==(const SessionResolveOptions&, const SessionResolveOptions&) = default;
};

}  // namespace drov::domain::sessions

#endif  // DROV_DOMAIN_SESSIONS_SESSION_RESOLVE_OPTIONS_H_

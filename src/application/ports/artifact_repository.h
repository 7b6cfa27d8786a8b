#ifndef DROV_APPLICATION_PORTS_ARTIFACT_REPOSITORY_H_
#define DROV_APPLICATION_PORTS_ARTIFACT_REPOSITORY_H_

#include <stop_token>
#include <string_view>
#include <vector>

#include "common/guid.h"
#include "common/result.h"
#include "domain/sessions/artifact_ref.h"

namespace drov::application::ports {

/// Stores full command outputs aside, one file per artifact, so that a
/// compressed result can point at what it left out. Safe for concurrent
/// calls.
class IArtifactRepository {
 public:
  virtual ~IArtifactRepository() = default;

  /// Writes the content (UTF-8) and its row; fails with a "storage." code.
  virtual common::Result<domain::sessions::ArtifactRef> Store(std::string_view content,
                                                              std::string_view mime_type,
                                                              const common::Guid& session_id,
                                                              std::stop_token stop) const = 0;

  /// Every artifact row of the session, latest first; empty when none. The
  /// files are not opened.
  virtual common::Result<std::vector<domain::sessions::ArtifactRef>> ListForSession(
      const common::Guid& session_id, std::stop_token stop) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_ARTIFACT_REPOSITORY_H_

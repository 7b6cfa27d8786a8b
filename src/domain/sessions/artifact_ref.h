#ifndef DROV_DOMAIN_SESSIONS_ARTIFACT_REF_H_
#define DROV_DOMAIN_SESSIONS_ARTIFACT_REF_H_

#include <cstdint>
#include <string>

#include "common/guid.h"
#include "common/time_format.h"

namespace drov::domain::sessions {

/// A full command output stored aside in a file of its own, referred to in
/// output as "artifact:" and the id.
struct ArtifactRef {
  common::Guid id = common::Guid::NewGuid();
  /// All zero when the run's session could not be resolved.
  common::Guid session_id;
  std::string mime_type;
  /// Bytes written (UTF-8), not characters.
  std::int64_t size_bytes = 0;
  /// Path of the artifact file.
  std::string storage_path;
  common::DateTimeOffset created_at = common::DateTimeOffset::UtcNow();

  friend bool operator==(const ArtifactRef&, const ArtifactRef&) = default;
};

}  // namespace drov::domain::sessions

#endif  // DROV_DOMAIN_SESSIONS_ARTIFACT_REF_H_

#ifndef DROV_APPLICATION_SERVICES_ARTIFACT_SERVICE_H_
#define DROV_APPLICATION_SERVICES_ARTIFACT_SERVICE_H_

#include <stop_token>
#include <vector>

#include "application/ports/artifact_repository.h"
#include "common/guid.h"
#include "common/result.h"
#include "domain/sessions/artifact_ref.h"

namespace drov::application::services {

/// Gives the `artifacts` command the artifacts of a session. The repository
/// must outlive it.
class ArtifactService {
 public:
  explicit ArtifactService(const ports::IArtifactRepository& repository)
      : repository_(repository) {}

  /// The session's artifacts, latest first, as the repository answers.
  common::Result<std::vector<domain::sessions::ArtifactRef>> List(const common::Guid& session_id,
                                                                  std::stop_token stop) const {
    return repository_.ListForSession(session_id, std::move(stop));
  }

 private:
  const ports::IArtifactRepository& repository_;
};

}  // namespace drov::application::services

#endif  // DROV_APPLICATION_SERVICES_ARTIFACT_SERVICE_H_

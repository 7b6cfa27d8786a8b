#ifndef DROV_INFRASTRUCTURE_NOOP_NOOP_ARTIFACT_REPOSITORY_H_
#define DROV_INFRASTRUCTURE_NOOP_NOOP_ARTIFACT_REPOSITORY_H_

#include "application/ports/artifact_repository.h"

namespace drov::infrastructure::noop {

/// Stands in for artifact storage where none is wanted (tests of the run
/// path): nothing is stored and every call fails with "storage.error", so no
/// artifact line is printed.
class NoopArtifactRepository final : public application::ports::IArtifactRepository {
 public:
  common::Result<domain::sessions::ArtifactRef> Store(std::string_view, std::string_view,
                                                      const common::Guid&,
                                                      std::stop_token) const override {
    return common::Result<domain::sessions::ArtifactRef>::Fail(
        common::Error("storage.error", "Artifact storage is not available."));
  }
  common::Result<std::vector<domain::sessions::ArtifactRef>> ListForSession(
      const common::Guid&, std::stop_token) const override {
    return common::Result<std::vector<domain::sessions::ArtifactRef>>::Fail(
        common::Error("storage.error", "Artifact storage is not available."));
  }
};

}  // namespace drov::infrastructure::noop

#endif  // DROV_INFRASTRUCTURE_NOOP_NOOP_ARTIFACT_REPOSITORY_H_

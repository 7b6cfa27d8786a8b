#ifndef DROV_APPLICATION_SERVICES_TRUST_SERVICE_H_
#define DROV_APPLICATION_SERVICES_TRUST_SERVICE_H_

#include <stop_token>
#include <string>
#include <vector>

#include "application/ports/clock.h"
#include "application/ports/file_system.h"
#include "application/ports/i_trust_store.h"
#include "application/ports/project_root_detector.h"
#include "common/result.h"
#include "domain/filters/trust_record.h"

namespace drov::application::services {

/// Grants trust to the filter files of the current project (its
/// `.drov/filters` directory) and lists the stored trust records. Keeps no
/// state; the ports must outlive it.
/// What a grant did: its one-line report and how many files it trusted
/// (none when the report says why nothing was).
struct TrustGrant {
  std::string report;
  int trusted = 0;
};

class TrustService {
 public:
  TrustService(const ports::ITrustStore& trust_store,
               const ports::IProjectRootDetector& project_root_detector,
               const ports::IFileSystem& file_system, const ports::IClock& clock)
      : trust_store_(trust_store),
        project_root_detector_(project_root_detector),
        file_system_(file_system),
        clock_(clock) {}

  /// Trusts every "*.json" file directly inside the filter directory of the
  /// project found from the current directory, each with the SHA-256 of its
  /// bytes now, and returns a one-line report: "Trusted N filter file(s) in
  /// <dir>", or why nothing was trusted, with the count. Fails when the store could not
  /// record a grant; the grants before it stay. A file a run would not load
  /// (not a regular file of at most 1 MiB, or lying outside the project
  /// through a link) is left out with a warning. A file that cannot be read
  /// raises std::filesystem::filesystem_error.
  common::Result<TrustGrant> GrantFilters(std::stop_token stop) const;

  /// Every record of every project, newest first.
  std::vector<domain::filters::TrustRecord> GetStatus(std::stop_token stop) const;

 private:
  const ports::ITrustStore& trust_store_;
  const ports::IProjectRootDetector& project_root_detector_;
  const ports::IFileSystem& file_system_;
  const ports::IClock& clock_;
};

}  // namespace drov::application::services

#endif  // DROV_APPLICATION_SERVICES_TRUST_SERVICE_H_

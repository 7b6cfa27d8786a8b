#ifndef DROV_INFRASTRUCTURE_PROJECT_ROOT_REMEMBERING_PROJECT_ROOT_DETECTOR_H_
#define DROV_INFRASTRUCTURE_PROJECT_ROOT_REMEMBERING_PROJECT_ROOT_DETECTOR_H_

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "application/ports/project_root_detector.h"

namespace drov::infrastructure::project_root {

/// Answers each start directory once per object: the first answer of the
/// wrapped detector is kept and given again, so the several services of one
/// short command (configuration, filters, session, data directory) share one
/// walk up the tree. Only for processes that end with their command: a
/// long-lived server would keep answering with a tree that has changed since.
/// A walk that fails is not kept; the next call walks again. Safe to share
/// between threads; `inner` must outlive this object.
class RememberingProjectRootDetector : public application::ports::IProjectRootDetector {
 public:
  explicit RememberingProjectRootDetector(const application::ports::IProjectRootDetector& inner)
      : inner_(inner) {}

  /// A relative start is remembered under its absolute path, so a later
  /// change of the current directory cannot hand out another directory's root.
  std::optional<std::string> Detect(const std::string& start_directory) const override;

 private:
  const application::ports::IProjectRootDetector& inner_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, std::optional<std::string>, std::less<>> answers_;
};

}  // namespace drov::infrastructure::project_root

#endif  // DROV_INFRASTRUCTURE_PROJECT_ROOT_REMEMBERING_PROJECT_ROOT_DETECTOR_H_

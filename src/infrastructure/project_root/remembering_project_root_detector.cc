#include "infrastructure/project_root/remembering_project_root_detector.h"

#include <filesystem>

namespace drov::infrastructure::project_root {

std::optional<std::string> RememberingProjectRootDetector::Detect(
    const std::string& start_directory) const {
  std::filesystem::path start(start_directory);
  const std::string key = start.is_absolute() ? start_directory : std::filesystem::absolute(start).string();
  {
    std::lock_guard lock(mutex_);
    if (auto known = answers_.find(key); known != answers_.end()) return known->second;
  }
  // Walked outside the lock: two threads asking at once both walk and agree.
  std::optional<std::string> root = inner_.Detect(key);
  std::lock_guard lock(mutex_);
  answers_.emplace(key, root);
  return root;
}

}  // namespace drov::infrastructure::project_root

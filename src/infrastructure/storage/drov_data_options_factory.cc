#include "infrastructure/storage/drov_data_options_factory.h"

#include <cstdlib>
#include <exception>
#include <stop_token>
#include <string>

#include "common/text.h"
#include "domain/config/drov_config.h"

namespace drov::infrastructure::storage {

using domain::config::DrovConfig;

DrovDataOptions DefaultDrovDataOptions() {
  return DrovDataOptions{DrovConfig::Default().storage_path};
}

DrovDataOptions BuildDrovDataOptions(const application::ports::IProjectRootDetector& detector,
                                     const application::ports::IConfigLoader& loader,
                                     const DrovDataDirectoryResolver::WriteProbe& can_write,
                                     const std::function<void(const std::string&)>& create_in_project) {
  try {
    const char* from_environment = std::getenv("DROV_STORAGE_PATH");
    if (from_environment != nullptr && !common::IsNullOrWhiteSpace(from_environment)) {
      return DrovDataOptions{from_environment};
    }

    std::string storage_path = DrovConfig::Default().storage_path;
    bool is_explicit = false;
    common::Result<DrovConfig> loaded = loader.Load(std::stop_token());
    // A blank storage path (a white-space-only DROV_STORAGE_PATH reaches
    // here as the storage_path key) names no usable directory: treat it as
    // unset rather than as a relative directory named by blanks.
    if (loaded.IsOk() && !common::IsNullOrWhiteSpace(loaded.Value().storage_path)) {
      storage_path = loaded.Value().storage_path;
      is_explicit = !DrovDataDirectoryResolver::IsDefaultPath(storage_path);
    }
    std::string directory = DrovDataDirectoryResolver::Resolve(storage_path, is_explicit, detector, can_write);
    // Only the fallback into the project gives another path than the one
    // configured; it must not show in the project's git status.
    if (directory != storage_path && create_in_project) create_in_project(directory);
    return DrovDataOptions{std::move(directory)};
  } catch (...) {
    return DefaultDrovDataOptions();
  }
}

}  // namespace drov::infrastructure::storage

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
                                     const DrovDataDirectoryResolver::WriteProbe& can_write) {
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
    return DrovDataOptions{
        DrovDataDirectoryResolver::Resolve(storage_path, is_explicit, detector, can_write)};
  } catch (...) {
    return DefaultDrovDataOptions();
  }
}

}  // namespace drov::infrastructure::storage

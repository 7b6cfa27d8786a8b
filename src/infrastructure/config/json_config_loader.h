#ifndef DROV_INFRASTRUCTURE_CONFIG_JSON_CONFIG_LOADER_H_
#define DROV_INFRASTRUCTURE_CONFIG_JSON_CONFIG_LOADER_H_

#include <stop_token>
#include <string>

#include "application/ports/config_loader.h"
#include "application/ports/project_root_detector.h"
#include "common/result.h"
#include "domain/config/drov_config.h"

namespace drov::infrastructure::config {

/// Reads the configuration from, in rising precedence, "config.json" in the
/// user configuration directory, "config.json" in the `.drov` directory of
/// the project root of the current directory, and the `DROV_` environment
/// variables ("__" separates key segments: DROV_EXCLUDE_COMMANDS__0). Later
/// sources override earlier ones key by key, list items by index; keys ignore
/// letter case. Every call reads the sources anew.
///
/// A project file comes with whatever repository the user cloned, so it may
/// not say where Drov keeps its data or fetches its updates: `storage_path`,
/// `update_channel` and `release_repository` are taken only from the user
/// file and the environment.
class JsonConfigLoader : public application::ports::IConfigLoader {
 public:
  /// The detector must outlive the loader. `user_config_directory` is
  /// normally UserConfigDirectory().
  JsonConfigLoader(const application::ports::IProjectRootDetector& detector,
                   std::string user_config_directory);

  /// Raises ConfigFileError for a file that exists but cannot be read or is
  /// not an acceptable configuration document; errors of project-root
  /// detection pass through unchanged.
  common::Result<domain::config::DrovConfig> Load(std::stop_token stop) const override;

 private:
  const application::ports::IProjectRootDetector& detector_;
  std::string user_config_directory_;
};

/// The user configuration directory: `.drov` in the user's home directory.
std::string UserConfigDirectory();

}  // namespace drov::infrastructure::config

#endif  // DROV_INFRASTRUCTURE_CONFIG_JSON_CONFIG_LOADER_H_

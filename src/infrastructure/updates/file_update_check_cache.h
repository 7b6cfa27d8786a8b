#ifndef DROV_INFRASTRUCTURE_UPDATES_FILE_UPDATE_CHECK_CACHE_H_
#define DROV_INFRASTRUCTURE_UPDATES_FILE_UPDATE_CHECK_CACHE_H_

#include <filesystem>
#include <string_view>

#include "application/ports/config_loader.h"
#include "application/ports/update_checker.h"

namespace drov::infrastructure::updates {

/// `name` in the configured storage directory (`storage_path`), worked out
/// from a fresh configuration load; in ~/.drov when the configuration cannot
/// be loaded. The update files live there, not in the database's directory.
std::filesystem::path UpdateStorageFile(const application::ports::IConfigLoader& config, std::string_view name,
                                        std::stop_token stop);

/// update-check.json. Reads give nothing for a missing, unreadable or
/// invalid file; writes go through a temporary file renamed over the old one
/// (0600, in a directory created 0700), so a reader never meets half a file,
/// and their failures are swallowed.
class FileUpdateCheckCache : public application::ports::IUpdateCheckCache {
 public:
  /// `creates_directory` false: an answer is kept only where the storage
  /// directory exists already (the doctor creates nothing).
  explicit FileUpdateCheckCache(const application::ports::IConfigLoader& config, bool creates_directory = true)
      : config_(config), creates_directory_(creates_directory) {}

  std::optional<domain::updates::UpdateInfo> Get(std::stop_token stop) const override;
  void Save(const domain::updates::UpdateInfo& info, std::stop_token stop) const override;

 private:
  const application::ports::IConfigLoader& config_;
  bool creates_directory_;
};

}  // namespace drov::infrastructure::updates

#endif  // DROV_INFRASTRUCTURE_UPDATES_FILE_UPDATE_CHECK_CACHE_H_

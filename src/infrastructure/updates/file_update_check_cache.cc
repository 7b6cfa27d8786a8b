#include "infrastructure/updates/file_update_check_cache.h"

#include <exception>

#include "common/home_directory.h"
#include "infrastructure/storage/private_directory.h"
#include "infrastructure/system/private_file.h"
#include "infrastructure/updates/updates_json_context.h"

namespace drov::infrastructure::updates {

namespace {
// The file holds one small record; a larger one was not written by Drov.
constexpr std::size_t kMaxCacheBytes = 1 << 20;
}  // namespace

std::filesystem::path UpdateStorageFile(const application::ports::IConfigLoader& config, std::string_view name,
                                        std::stop_token stop) {
  try {
    auto loaded = config.Load(stop);
    if (loaded.IsOk() && !loaded.Value().storage_path.empty()) {
      return std::filesystem::path(loaded.Value().storage_path) / name;
    }
  } catch (const std::exception&) {
    // A broken configuration file: fall back to the home directory.
  }
  return std::filesystem::path(common::HomeDirectory()) / ".drov" / name;
}

std::optional<domain::updates::UpdateInfo> FileUpdateCheckCache::Get(std::stop_token stop) const {
  try {
    std::optional<std::string> text =
        system::ReadBoundedFile(UpdateStorageFile(config_, "update-check.json", stop), kMaxCacheBytes);
    if (!text) return std::nullopt;
    return ReadUpdateInfoJson(*text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void FileUpdateCheckCache::Save(const domain::updates::UpdateInfo& info, std::stop_token stop) const {
  try {
    std::filesystem::path path = UpdateStorageFile(config_, "update-check.json", stop);
    if (!creates_directory_ && !std::filesystem::is_directory(path.parent_path())) return;
    storage::CreatePrivateDirectories(path.parent_path());
    system::ReplaceFilePrivately(path, "update-check.", WriteUpdateInfoJson(info), stop);
  } catch (const std::exception&) {
    // A lost cache entry only costs one more check.
  }
}

}  // namespace drov::infrastructure::updates

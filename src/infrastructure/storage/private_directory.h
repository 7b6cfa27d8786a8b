#ifndef DROV_INFRASTRUCTURE_STORAGE_PRIVATE_DIRECTORY_H_
#define DROV_INFRASTRUCTURE_STORAGE_PRIVATE_DIRECTORY_H_

#include <filesystem>

namespace drov::infrastructure::storage {

/// Creates `directory` and any missing parents, each one that is created
/// with mode 0700 (the data directory holds command lines and full outputs
/// of other users' projects). Directories that exist are left as they are.
/// Throws std::filesystem::filesystem_error when a directory cannot be made,
/// including when the path or a parent exists as something else.
void CreatePrivateDirectories(const std::filesystem::path& directory);

}  // namespace drov::infrastructure::storage

#endif  // DROV_INFRASTRUCTURE_STORAGE_PRIVATE_DIRECTORY_H_

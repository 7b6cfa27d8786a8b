#ifndef DROV_INFRASTRUCTURE_STORAGE_PROJECT_DATA_DIRECTORY_H_
#define DROV_INFRASTRUCTURE_STORAGE_PROJECT_DATA_DIRECTORY_H_

#include <optional>
#include <string>

#include "application/ports/binary_remover.h"

namespace drov::infrastructure::storage {

/// The data directory Drov falls back to inside a project when the user's
/// own (`~/.drov`) cannot be written, as under an agent's sandbox:
/// `<root>/.drov/data`.
std::string ProjectDataDirectoryPath(const std::string& project_root);

/// Creates that directory when it is missing, with a `.gitignore` of `*`
/// in it, so that the project's `git status` stays clean and uninstall can
/// tell the directory is Drov's. A directory that exists is left as it is.
/// Failures are left for the first write into it to report.
void CreateProjectDataDirectory(const std::string& directory);

/// The data directories Drov made inside projects: only a `.drov/data`
/// that holds Drov's own `.gitignore` counts, so a folder of that name the
/// user keeps (and perhaps commits) is never taken for Drov's.
class ProjectDataDirectories : public application::ports::IProjectDataDirectories {
 public:
  std::optional<std::string> Find(const std::string& project_root) const override;
  /// Deletes the directory without following links, then the project's
  /// `.drov` when nothing else is left in it.
  void Delete(const std::string& directory) const override;
};

}  // namespace drov::infrastructure::storage

#endif  // DROV_INFRASTRUCTURE_STORAGE_PROJECT_DATA_DIRECTORY_H_

#ifndef DROV_APPLICATION_SERVICES_UNINSTALL_SERVICE_H_
#define DROV_APPLICATION_SERVICES_UNINSTALL_SERVICE_H_

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "application/ports/agent_harness_adapter.h"
#include "application/ports/binary_remover.h"
#include "application/ports/harness_registry.h"
#include "application/ports/hook_uninstaller.h"
#include "application/ports/project_registry.h"
#include "application/ports/project_root_detector.h"
#include "domain/hooks/install_report.h"
#include "domain/hooks/uninstall_operation.h"
#include "domain/projects/project_registration.h"

namespace drov::application::services {

/// What deleting the user's data directory did.
struct PurgeResult {
  bool removed = false;
  std::optional<std::string> error;
  friend bool operator==(const PurgeResult&, const PurgeResult&) = default;
};

/// What deleting one of the data directories Drov made inside a project did.
struct ProjectDataPurge {
  std::string directory;
  PurgeResult result;
  friend bool operator==(const ProjectDataPurge&, const ProjectDataPurge&) = default;
};

/// Takes Drov out of the machine: for each agent, one plan merged from the
/// global scope, the current project and every project registered for it,
/// run through the uninstall executor, then those registrations forgotten
/// (kept when an entry failed, so a later run visits the projects again);
/// and, asked separately, the data directory in the home folder and the
/// installed program, and the data directories Drov made inside projects.
/// Runs strictly in sequence.
class UninstallService {
 public:
  using CurrentDirectory = std::function<std::string()>;

  /// Every reference must outlive the service. `current_directory`
  /// defaults to the process's.
  UninstallService(const ports::IHarnessRegistry& registry, const ports::IHookUninstaller& uninstaller,
                   const ports::IBinaryRemover& binary_remover,
                   const ports::IProjectRootDetector& project_root_detector,
                   const ports::IProjectRegistry& project_registry, const ports::IUserDataDirectory& data_directory,
                   const ports::IProjectDataDirectories& project_data, CurrentDirectory current_directory = {});

  /// One report per agent in registry order, or only the named agent's
  /// (letter case ignored); none when no agent has that key.
  std::optional<std::vector<domain::hooks::UninstallReport>> UninstallHarnessesAsync(
      const std::optional<std::string>& agent_key, bool dry_run, std::stop_token stop) const;

  /// Deletes `~/.drov` (whatever data directory the configuration names).
  PurgeResult PurgeDataAsync(bool dry_run, std::stop_token stop) const;

  /// The current project and every project registered for any agent, each
  /// once: where Drov may have made a data directory. Read before
  /// UninstallHarnessesAsync forgets the registrations.
  std::vector<std::string> KnownProjectRoots(std::stop_token stop) const;

  /// Deletes the data directories Drov made inside those projects; one
  /// result per directory found.
  std::vector<ProjectDataPurge> PurgeProjectDataAsync(const std::vector<std::string>& project_roots, bool dry_run,
                                                      std::stop_token stop) const;

  ports::BinaryRemoveResult RemoveBinaryAsync(bool dry_run, std::stop_token stop) const {
    return binary_remover_.Remove(dry_run, stop);
  }

  /// The directory PurgeDataAsync deletes.
  std::string DataDirectoryPath() const { return data_directory_.Path(); }

  /// The detected root first, then each registration's root, each path once
  /// (compared exactly: on Linux /w/Proj and /w/proj are two projects).
  static std::vector<std::string> CollectProjectRoots(
      const std::optional<std::string>& detected_root,
      const std::vector<domain::projects::ProjectRegistration>& registrations);

  /// The global plan's operations, then each project's, without the
  /// not-supported ones; the global plan unchanged when nothing is left.
  static domain::hooks::UninstallPlan MergeAllScopedPlans(const ports::IAgentHarnessAdapter& adapter,
                                                          const std::vector<std::string>& root_paths);

 private:
  const ports::IHarnessRegistry& registry_;
  const ports::IHookUninstaller& uninstaller_;
  const ports::IBinaryRemover& binary_remover_;
  const ports::IProjectRootDetector& project_root_detector_;
  const ports::IProjectRegistry& project_registry_;
  const ports::IUserDataDirectory& data_directory_;
  const ports::IProjectDataDirectories& project_data_;
  CurrentDirectory current_directory_;
};

}  // namespace drov::application::services

#endif  // DROV_APPLICATION_SERVICES_UNINSTALL_SERVICE_H_

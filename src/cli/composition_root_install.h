#ifndef DROV_CLI_COMPOSITION_ROOT_INSTALL_H_
#define DROV_CLI_COMPOSITION_ROOT_INSTALL_H_

// Private to the composition root: what `init` and `uninstall` use.

#include <filesystem>
#include <system_error>

#include "application/services/init_service.h"
#include "application/services/uninstall_service.h"
#include "cli/composition_root.h"
#include "infrastructure/hooks/binary_remover.h"
#include "infrastructure/hooks/hook_installer.h"
#include "infrastructure/hooks/hook_uninstaller.h"
#include "infrastructure/storage/project_data_directory.h"

namespace drov::cli {

/// The project registry and the storage provisioner, reached only when a
/// call needs them: building either resolves (and may create) the data
/// directory, which an unknown agent or a dry run must leave alone.
class DeferredStorage : public application::ports::IProjectRegistry,
                        public application::ports::IStorageProvisioner {
 public:
  using Registry = std::function<const application::ports::IProjectRegistry&()>;
  using Provisioner = std::function<const application::ports::IStorageProvisioner&()>;
  DeferredStorage(Registry registry, Provisioner provisioner)
      : registry_(std::move(registry)), provisioner_(std::move(provisioner)) {}

  common::Result<common::Unit> Register(const std::string& project_root, const std::string& agent_key,
                                        std::stop_token stop) const override {
    return registry_().Register(project_root, agent_key, stop);
  }
  common::Result<common::Unit> Unregister(const std::string& project_root, const std::string& agent_key,
                                          std::stop_token stop) const override {
    return registry_().Unregister(project_root, agent_key, stop);
  }
  std::vector<domain::projects::ProjectRegistration> GetByAgent(const std::string& agent_key,
                                                                std::stop_token stop) const override {
    return registry_().GetByAgent(agent_key, stop);
  }
  common::Result<common::Unit> Provision(std::stop_token stop) const override { return provisioner_().Provision(stop); }

 private:
  Registry registry_;
  Provisioner provisioner_;
};

/// The registrations as uninstall reads them: where there is no database,
/// there are none, and none is created to find that out.
class ExistingProjectRegistry : public application::ports::IProjectRegistry {
 public:
  using Registry = std::function<const application::ports::IProjectRegistry&()>;
  using DatabasePath = std::function<std::string()>;
  ExistingProjectRegistry(Registry registry, DatabasePath database_path)
      : registry_(std::move(registry)), database_path_(std::move(database_path)) {}

  common::Result<common::Unit> Register(const std::string& project_root, const std::string& agent_key,
                                        std::stop_token stop) const override {
    return registry_().Register(project_root, agent_key, stop);
  }
  common::Result<common::Unit> Unregister(const std::string& project_root, const std::string& agent_key,
                                          std::stop_token stop) const override {
    if (!DatabaseExists()) return common::Result<common::Unit>::Ok({});
    return registry_().Unregister(project_root, agent_key, stop);
  }
  std::vector<domain::projects::ProjectRegistration> GetByAgent(const std::string& agent_key,
                                                                std::stop_token stop) const override {
    if (!DatabaseExists()) return {};
    return registry_().GetByAgent(agent_key, stop);
  }

 private:
  bool DatabaseExists() const {
    std::error_code error;
    return std::filesystem::exists(database_path_(), error);
  }
  Registry registry_;
  DatabasePath database_path_;
};

/// Where init records the files and folders it created, in Drov's data
/// directory, resolved only when first needed.
infrastructure::hooks::InstallLedger::PathSource InstallLedgerPath(CompositionRoot& root);

/// The init service with its executor.
struct CompositionRoot::Install {
  explicit Install(CompositionRoot& root)
      : ledger(InstallLedgerPath(root)),
        installer(&ledger),
        storage([&root]() -> const application::ports::IProjectRegistry& { return root.ProjectRegistry(); },
                [&root]() -> const application::ports::IStorageProvisioner& { return root.StorageProvisioner(); }),
        init(root.HarnessRegistry(), installer, root.ProjectRootDetector(), storage, storage, &root.McpServerImport()) {}
  infrastructure::hooks::InstallLedger ledger;
  infrastructure::hooks::HookInstaller installer;
  DeferredStorage storage;
  application::services::InitService init;
};

/// The uninstall service with its executor, the program's remover and the
/// home data directory. The remover decides the install kind when this is
/// built, before anything is deleted.
struct CompositionRoot::Uninstall {
  explicit Uninstall(CompositionRoot& root);
  infrastructure::hooks::InstallLedger ledger;
  infrastructure::hooks::HookUninstaller uninstaller;
  ExistingProjectRegistry projects;
  infrastructure::hooks::BinaryRemover binary_remover;
  infrastructure::hooks::HomeDataDirectory data_directory;
  infrastructure::storage::ProjectDataDirectories project_data;
  application::services::UninstallService service;
};

}  // namespace drov::cli

#endif  // DROV_CLI_COMPOSITION_ROOT_INSTALL_H_

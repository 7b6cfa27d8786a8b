// The services of `init` and `uninstall`. Kept apart from composition_root.cc
// so their wiring grows in one place.

#include "cli/composition_root_install.h"

#include "cli/commands/init_command.h"
#include "cli/commands/uninstall_command.h"
#include "cli/composition_root_updates.h"
#include "common/home_directory.h"
#include "infrastructure/system/current_executable.h"

namespace drov::cli {

CompositionRoot::Install& CompositionRoot::InstallServices() {
  return install_.Get([this] { return std::make_unique<Install>(*this); });
}

const application::services::InitService& CompositionRoot::InitService() { return InstallServices().init; }

infrastructure::hooks::InstallLedger::PathSource InstallLedgerPath(CompositionRoot& root) {
  return [&root] { return (std::filesystem::path(root.DataOptions().data_directory) / "installed-files.json").string(); };
}

CompositionRoot::Uninstall::Uninstall(CompositionRoot& root)
    : ledger(InstallLedgerPath(root)),
      uninstaller(&ledger),
      projects([&root]() -> const application::ports::IProjectRegistry& { return root.ProjectRegistry(); },
               [&root] { return root.DataOptions().DatabasePath(); }),
      binary_remover(infrastructure::hooks::InstalledProgram{
          common::HomeDirectory(), infrastructure::system::CurrentExecutablePath(),
          root.UpdateServices().metadata.Get(std::stop_token()).source}),
      data_directory(common::HomeDirectory()),
      service(root.HarnessRegistry(), uninstaller, binary_remover, root.ProjectRootDetector(), projects,
              data_directory, project_data) {}

const application::services::UninstallService& CompositionRoot::UninstallService() {
  return uninstall_.Get([this] { return std::make_unique<Uninstall>(*this); }).service;
}

void CompositionRoot::KeepStorageUncreated() { storage_uncreated_ = true; }

Command CompositionRoot::BuildInitCommand() {
  return commands::InitCommand([this]() -> const application::services::InitService& { return InitService(); },
                               [this]() -> const infrastructure::storage::DrovDataOptions& { return DataOptions(); },
                               [this] { KeepStorageUncreated(); })
      .Build();
}

Command CompositionRoot::BuildUninstallCommand() {
  // Uninstall only removes: resolving the data directory must not create it.
  KeepStorageUncreated();
  return commands::UninstallCommand([this]() -> const application::services::UninstallService& {
           return UninstallService();
         }).Build();
}

}  // namespace drov::cli

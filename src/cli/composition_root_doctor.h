#ifndef DROV_CLI_COMPOSITION_ROOT_DOCTOR_H_
#define DROV_CLI_COMPOSITION_ROOT_DOCTOR_H_

// Private to the composition root: the doctor's checks, in report order.

#include <filesystem>

#include "application/services/doctor_service.h"
#include "cli/composition_root.h"
#include "cli/composition_root_updates.h"
#include "infrastructure/doctor/agent_integration_checks.h"
#include "infrastructure/doctor/drov_checks.h"
#include "infrastructure/system/system_file_system.h"

namespace drov::cli {

struct CompositionRoot::Doctor {
  Doctor(CompositionRoot& root, std::size_t rewrite_strategies)
      : config_paths(root.ProjectRootDetector(), root.ConfigLoader()),
        project_root(root.ProjectRootDetector()),
        registry(rewrite_strategies),
        harnesses(root.HarnessRegistry(), root.ProjectRootDetector(), file_system, root.DataOptions().data_directory),
        mcp_server(root.ProjectRootDetector(), root.HarnessRegistry().Find("claude")),
        token_file(
            (std::filesystem::path(root.DataOptions().data_directory) / "mcp-oauth-tokens.json")
                .string()),
        codex_storage(root.DataOptions().data_directory, file_system),
        codex_install(file_system),
        pi_package(root.DataOptions().data_directory, file_system),
        update(root.ConfigLoader(), root.UpdateServices().metadata, root.UpdateService()),
        service({&runtime, &os, &config_paths, &project_root, &registry, &harnesses, &mcp_server,
                 &token_file, &codex_storage, &codex_install, &pi_package, &update}) {}
  infrastructure::system::SystemFileSystem file_system;
  infrastructure::doctor::RuntimeVersionCheck runtime;
  infrastructure::doctor::OsCheck os;
  infrastructure::doctor::ConfigPathCheck config_paths;
  infrastructure::doctor::ProjectRootCheck project_root;
  infrastructure::doctor::RewriteRegistryCheck registry;
  infrastructure::doctor::HookInstallCheck harnesses;
  infrastructure::doctor::McpServerCheck mcp_server;
  infrastructure::doctor::McpOAuthTokenFilePermissionsCheck token_file;
  infrastructure::doctor::CodexStorageCheck codex_storage;
  infrastructure::doctor::CodexInstallCheck codex_install;
  infrastructure::doctor::PiPackageCheck pi_package;
  infrastructure::doctor::UpdateAvailableCheck update;
  application::services::DoctorService service;
};

}  // namespace drov::cli

#endif  // DROV_CLI_COMPOSITION_ROOT_DOCTOR_H_

#ifndef DROV_CLI_COMPOSITION_ROOT_UPDATES_H_
#define DROV_CLI_COMPOSITION_ROOT_UPDATES_H_

// Private to the composition root: the self-update services it builds.

#include "application/services/update_service.h"
#include "cli/composition_root.h"
#include "infrastructure/system/system_clock.h"
#include "infrastructure/updates/drov_update_http.h"
#include "infrastructure/updates/file_update_check_cache.h"
#include "infrastructure/updates/github_releases_update_checker.h"
#include "infrastructure/updates/install_metadata_store.h"
#include "infrastructure/updates/script_install_update_strategy.h"
#include "infrastructure/updates/update_strategies.h"
#include "infrastructure/updates/version_providers.h"

namespace drov::cli {

/// The update service and what it consults. The strategies are asked in
/// this order: script install, package manager, manual.
struct CompositionRoot::Updates {
  explicit Updates(CompositionRoot& root)
      : checker(root.HttpClient(), root.ConfigLoader(), clock, infrastructure::updates::ReleaseApiBaseUrl()),
        cache(root.ConfigLoader(), !root.storage_uncreated_),
        metadata(root.ConfigLoader(), runtime),
        script(root.HttpClient(), metadata, root.CommandRunner()),
        service(checker, cache, metadata, {&script, &package_manager, &manual}, version, runtime, clock,
                root.ConfigLoader()) {}
  infrastructure::system::SystemClock clock;
  infrastructure::updates::AssemblyVersionProvider version;
  infrastructure::updates::RuntimeIdentifierProvider runtime;
  infrastructure::updates::GitHubReleasesUpdateChecker checker;
  infrastructure::updates::FileUpdateCheckCache cache;
  infrastructure::updates::InstallMetadataStore metadata;
  infrastructure::updates::ScriptInstallUpdateStrategy script;
  infrastructure::updates::PackageManagerUpdateStrategy package_manager;
  infrastructure::updates::ManualUpdateStrategy manual;
  application::services::UpdateService service;
};

}  // namespace drov::cli

#endif  // DROV_CLI_COMPOSITION_ROOT_UPDATES_H_

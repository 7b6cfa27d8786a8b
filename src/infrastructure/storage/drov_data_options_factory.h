#ifndef DROV_INFRASTRUCTURE_STORAGE_DROV_DATA_OPTIONS_FACTORY_H_
#define DROV_INFRASTRUCTURE_STORAGE_DROV_DATA_OPTIONS_FACTORY_H_

#include <functional>
#include <string>

#include "application/ports/config_loader.h"
#include "application/ports/project_root_detector.h"
#include "infrastructure/storage/drov_data_directory_resolver.h"
#include "infrastructure/storage/drov_data_options.h"

namespace drov::infrastructure::storage {

/// The options for the `.drov` directory in the user's home.
DrovDataOptions DefaultDrovDataOptions();

/// Picks the process's data directory; the composition root calls it once,
/// on first request, and keeps the result for the life of the process:
/// 1. DROV_STORAGE_PATH when set and not blank, verbatim (not trimmed, not
///    made absolute, not probed);
/// 2. else the configured storage path: used as it stands when it differs
///    from the default, else when `can_write` accepts it; otherwise the
///    project root's `.drov/data`, or outside any project the path itself.
///    A blank configured path counts as the default. The project's
///    directory is handed to `create_in_project` (when given), which makes
///    it with its `.gitignore` when it is missing.
/// Never fails: any error on the way (a broken configuration file, an
/// unreadable directory above the current one) gives DefaultDrovDataOptions().
DrovDataOptions BuildDrovDataOptions(
    const application::ports::IProjectRootDetector& detector,
    const application::ports::IConfigLoader& loader,
    const DrovDataDirectoryResolver::WriteProbe& can_write = DrovDataDirectoryResolver::CanWrite,
    const std::function<void(const std::string&)>& create_in_project = nullptr);

}  // namespace drov::infrastructure::storage

#endif  // DROV_INFRASTRUCTURE_STORAGE_DROV_DATA_OPTIONS_FACTORY_H_

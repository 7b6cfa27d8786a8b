#ifndef DROV_INFRASTRUCTURE_DOCTOR_DROV_CHECKS_H_
#define DROV_INFRASTRUCTURE_DOCTOR_DROV_CHECKS_H_

// The doctor checks that look at Drov itself: what it was built with, the
// system, its configuration files, the project root it would use, its
// rewrite strategies and whether a newer release exists.

#include <chrono>
#include <cstddef>
#include <string>

#include "application/ports/config_loader.h"
#include "application/ports/doctor_check.h"
#include "application/ports/install_metadata_store.h"
#include "application/ports/project_root_detector.h"
#include "application/ports/update_service.h"

namespace drov::infrastructure::doctor {

/// The compiler Drov was built with ("GCC" or "Clang") and its version.
class RuntimeVersionCheck : public application::ports::IDoctorCheck {
 public:
  std::string Category() const override { return "Runtime"; }
  application::ports::DoctorCheckResult Run() const override;
};

/// "OS": the kernel's name, release and version, as uname reports them.
class OsCheck : public application::ports::IDoctorCheck {
 public:
  std::string Category() const override { return "System"; }
  application::ports::DoctorCheckResult Run() const override;
};

/// "Config Paths": whether ~/.drov/config.json and the project's
/// .drov/config.json exist, and whether the configuration loads as every run
/// loads it (files and DROV_ variables): one that does not fails the check
/// with the loader's reason, since every run then ignores it.
class ConfigPathCheck : public application::ports::IDoctorCheck {
 public:
  ConfigPathCheck(const application::ports::IProjectRootDetector& root_detector,
                  const application::ports::IConfigLoader& config)
      : root_detector_(root_detector), config_(config) {}
  std::string Category() const override { return "Config"; }
  application::ports::DoctorCheckResult Run() const override;

 private:
  const application::ports::IProjectRootDetector& root_detector_;
  const application::ports::IConfigLoader& config_;
};

/// "Project Root": the project the current directory belongs to.
class ProjectRootCheck : public application::ports::IDoctorCheck {
 public:
  explicit ProjectRootCheck(const application::ports::IProjectRootDetector& root_detector)
      : root_detector_(root_detector) {}
  std::string Category() const override { return "Project"; }
  application::ports::DoctorCheckResult Run() const override;

 private:
  const application::ports::IProjectRootDetector& root_detector_;
};

/// "Registry": how many command-rewrite strategies are registered.
class RewriteRegistryCheck : public application::ports::IDoctorCheck {
 public:
  explicit RewriteRegistryCheck(std::size_t strategy_count) : strategy_count_(strategy_count) {}
  std::string Category() const override { return "Rewrite"; }
  application::ports::DoctorCheckResult Run() const override;

 private:
  std::size_t strategy_count_;
};

/// "Update": a fresh cached answer, else a live check bounded by
/// `live_limit` (2 seconds), so the doctor never hangs on the network.
/// Never throws: every failure is a warning.
class UpdateAvailableCheck : public application::ports::IDoctorCheck {
 public:
  UpdateAvailableCheck(const application::ports::IConfigLoader& config,
                       const application::ports::IInstallMetadataStore& metadata_store,
                       const application::ports::IUpdateService& update_service,
                       std::chrono::milliseconds live_limit = std::chrono::seconds(2))
      : config_(config),
        metadata_store_(metadata_store),
        update_service_(update_service),
        live_limit_(live_limit) {}
  std::string Category() const override { return "Update"; }
  application::ports::DoctorCheckResult Run() const override;

  /// "Run: `<command>`" with the upgrade command of the install's source.
  std::string UpgradeHint() const;

 private:
  application::ports::DoctorCheckResult FromAnswer(const domain::updates::UpdateInfo& info) const;

  const application::ports::IConfigLoader& config_;
  const application::ports::IInstallMetadataStore& metadata_store_;
  const application::ports::IUpdateService& update_service_;
  std::chrono::milliseconds live_limit_;
};

}  // namespace drov::infrastructure::doctor

#endif  // DROV_INFRASTRUCTURE_DOCTOR_DROV_CHECKS_H_

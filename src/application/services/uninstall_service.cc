#include "application/services/uninstall_service.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/cancellation.h"

namespace drov::application::services {
namespace {

using domain::hooks::UninstallEntry;
using domain::hooks::UninstallOperation;
using domain::hooks::UninstallPlan;
using domain::hooks::UninstallReport;
using domain::hooks::UninstallStatus;

std::string ProcessCurrentDirectory() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::current_path(error);
  return error ? std::string(".") : path.string();
}

void AppendSupported(const UninstallPlan& plan, std::vector<UninstallOperation>& operations) {
  for (const UninstallOperation& operation : plan.operations) {
    if (operation.As<UninstallOperation::NotSupported>() == nullptr) operations.push_back(operation);
  }
}

bool HasError(const UninstallReport& report) {
  return std::any_of(report.entries.begin(), report.entries.end(),
                     [](const UninstallEntry& entry) { return entry.status == UninstallStatus::kError; });
}

}  // namespace

UninstallService::UninstallService(const ports::IHarnessRegistry& registry, const ports::IHookUninstaller& uninstaller,
                                   const ports::IBinaryRemover& binary_remover,
                                   const ports::IProjectRootDetector& project_root_detector,
                                   const ports::IProjectRegistry& project_registry,
                                   const ports::IUserDataDirectory& data_directory,
                                   const ports::IProjectDataDirectories& project_data,
                                   CurrentDirectory current_directory)
    : registry_(registry),
      uninstaller_(uninstaller),
      binary_remover_(binary_remover),
      project_root_detector_(project_root_detector),
      project_registry_(project_registry),
      data_directory_(data_directory),
      project_data_(project_data),
      current_directory_(current_directory ? std::move(current_directory) : CurrentDirectory(ProcessCurrentDirectory)) {}

std::optional<std::vector<UninstallReport>> UninstallService::UninstallHarnessesAsync(
    const std::optional<std::string>& agent_key, bool dry_run, std::stop_token stop) const {
  std::vector<const ports::IAgentHarnessAdapter*> adapters;
  if (agent_key) {
    const ports::IAgentHarnessAdapter* adapter = registry_.Find(*agent_key);
    if (adapter == nullptr) return std::nullopt;
    adapters.push_back(adapter);
  } else {
    adapters = registry_.All();
  }
  const std::optional<std::string> detected = project_root_detector_.Detect(current_directory_());

  std::vector<UninstallReport> reports;
  for (const ports::IAgentHarnessAdapter* adapter : adapters) {
    const std::string key(adapter->Key());
    const std::vector<domain::projects::ProjectRegistration> registrations = project_registry_.GetByAgent(key, stop);
    const UninstallPlan plan = MergeAllScopedPlans(*adapter, CollectProjectRoots(detected, registrations));
    UninstallReport report = uninstaller_.Uninstall(plan, key, dry_run, stop);
    if (!dry_run && !HasError(report)) {
      for (const auto& registration : registrations) {
        (void)project_registry_.Unregister(registration.root_path, key, stop);
      }
    }
    reports.push_back(std::move(report));
  }
  return reports;
}

PurgeResult UninstallService::PurgeDataAsync(bool dry_run, std::stop_token stop) const {
  try {
    common::ThrowIfCancellationRequested(stop);
    if (!data_directory_.Exists()) return PurgeResult{false, std::nullopt};
    if (!dry_run) data_directory_.Delete();
    return PurgeResult{true, std::nullopt};
  } catch (const common::OperationCanceledError&) {
    throw;
  } catch (const std::exception& error) {
    return PurgeResult{false, std::string(error.what())};
  }
}

std::vector<std::string> UninstallService::KnownProjectRoots(std::stop_token stop) const {
  std::vector<domain::projects::ProjectRegistration> registrations;
  for (const ports::IAgentHarnessAdapter* adapter : registry_.All()) {
    for (auto& registration : project_registry_.GetByAgent(std::string(adapter->Key()), stop)) {
      registrations.push_back(std::move(registration));
    }
  }
  return CollectProjectRoots(project_root_detector_.Detect(current_directory_()), registrations);
}

std::vector<ProjectDataPurge> UninstallService::PurgeProjectDataAsync(const std::vector<std::string>& project_roots,
                                                                      bool dry_run, std::stop_token stop) const {
  std::vector<ProjectDataPurge> purges;
  for (const std::string& root : project_roots) {
    common::ThrowIfCancellationRequested(stop);
    const std::optional<std::string> directory = project_data_.Find(root);
    if (!directory) continue;
    try {
      if (!dry_run) project_data_.Delete(*directory);
      purges.push_back(ProjectDataPurge{*directory, PurgeResult{true, std::nullopt}});
    } catch (const std::exception& error) {
      purges.push_back(ProjectDataPurge{*directory, PurgeResult{false, std::string(error.what())}});
    }
  }
  return purges;
}

std::vector<std::string> UninstallService::CollectProjectRoots(
    const std::optional<std::string>& detected_root,
    const std::vector<domain::projects::ProjectRegistration>& registrations) {
  std::vector<std::string> roots;
  auto add = [&](const std::string& root) {
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  };
  if (detected_root) add(*detected_root);
  for (const auto& registration : registrations) add(registration.root_path);
  return roots;
}

UninstallPlan UninstallService::MergeAllScopedPlans(const ports::IAgentHarnessAdapter& adapter,
                                                    const std::vector<std::string>& root_paths) {
  const UninstallPlan global = adapter.GetUninstallPlan(true, std::nullopt);
  std::vector<UninstallOperation> operations;
  AppendSupported(global, operations);
  for (const std::string& root : root_paths) AppendSupported(adapter.GetUninstallPlan(false, root), operations);
  if (operations.empty()) return global;
  return UninstallPlan{std::move(operations)};
}

}  // namespace drov::application::services

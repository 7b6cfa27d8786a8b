#include "application/services/init_service.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/cancellation.h"
#include "common/text.h"

namespace drov::application::services {
namespace {

namespace fs = std::filesystem;
using domain::hooks::InstallEntry;
using domain::hooks::InstallReport;
using domain::hooks::InstallStatus;
using ports::McpImportReport;
using ports::McpImportScope;

std::string ProcessCurrentDirectory() {
  std::error_code error;
  const fs::path path = fs::current_path(error);
  return error ? std::string(".") : path.string();
}

// "/a/b/" and "/a/b/." name "/a/b": the registered text must be the one a
// later detection of the same folder yields.
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

McpImportReport Merge(const std::vector<McpImportReport>& reports) {
  McpImportReport merged;
  for (const McpImportReport& report : reports) {
    merged.sources.insert(merged.sources.end(), report.sources.begin(), report.sources.end());
    merged.imported_count += report.imported_count;
    merged.already_present_count += report.already_present_count;
    merged.skipped_count += report.skipped_count;
    merged.conflict_count += report.conflict_count;
  }
  return merged;
}

}  // namespace

InitService::InitService(const ports::IHarnessRegistry& registry, const ports::IHookInstaller& installer,
                         const ports::IProjectRootDetector& project_root_detector,
                         const ports::IProjectRegistry& project_registry,
                         const ports::IStorageProvisioner& storage_provisioner,
                         const ports::IMcpServerImportService* import_service, CurrentDirectory current_directory)
    : registry_(registry),
      installer_(installer),
      project_root_detector_(project_root_detector),
      project_registry_(project_registry),
      storage_provisioner_(storage_provisioner),
      import_service_(import_service),
      current_directory_(current_directory ? std::move(current_directory) : CurrentDirectory(ProcessCurrentDirectory)) {}

InitResult InitService::InstallAsync(McpImportScope scope, const std::optional<std::string>& agent_key,
                                     const std::optional<std::string>& project_root, bool dry_run,
                                     std::stop_token stop, bool skip_import) const {
  InitResult result;
  result.project_root = ResolveProjectRoot(project_root);
  if (scope == McpImportScope::kProject && !result.project_root) {
    result.project_skipped = true;
    result.error_message = "No project root detected from " + current_directory_() +
                           ". Run `drov init` for global setup, or pass `--project-root <path>`.";
    return result;
  }
  // A root given by hand must be a project that is there: a mistyped path
  // would otherwise become a new folder holding only Drov's files.
  if (project_root && !common::IsNullOrWhiteSpace(*project_root) && result.project_root) {
    std::error_code error;
    if (!fs::is_directory(*result.project_root, error)) {
      result.error_message = "Project root " + *result.project_root +
                             " is not an existing folder. Pass the folder of an existing project to `--project-root`.";
      return result;
    }
  }

  const std::vector<const ports::IAgentHarnessAdapter*> adapters =
      agent_key ? ResolveNamedAdapter(*agent_key) : registry_.All();
  if (adapters.empty()) return result;

  if (!dry_run) {
    const common::Result<common::Unit> provisioned = storage_provisioner_.Provision(stop);
    if (!provisioned.IsOk()) {
      result.reports.push_back(InstallReport{
          "storage", {InstallEntry{"Database provisioning failed", InstallStatus::kError, provisioned.Error().message}}});
      result.error_message = provisioned.Error().message;
      return result;
    }
    result.reports.push_back(InstallReport{"storage", {InstallEntry{"Database provisioned", InstallStatus::kInstalled, {}}}});
  }

  std::vector<McpImportReport> imports;
  std::vector<std::string> problems;
  const bool run_import = !skip_import && import_service_ != nullptr;
  auto import = [&](McpImportScope import_scope, const std::optional<std::string>& root, const char* label) {
    if (!run_import) return;
    common::Result<McpImportReport> imported =
        RunImportAsync(*import_service_, agent_key, import_scope, root, dry_run, stop);
    if (imported.IsOk()) {
      imports.push_back(std::move(imported).Value());
    } else {
      problems.push_back(std::string(label) + imported.Error().message);
    }
  };
  auto append = [&](std::vector<InstallReport> reports) {
    for (InstallReport& report : reports) result.reports.push_back(std::move(report));
  };

  if (scope == McpImportScope::kGlobal || scope == McpImportScope::kAll) {
    append(InstallForScopeAsync(adapters, true, std::nullopt, agent_key, dry_run, stop));
    import(McpImportScope::kGlobal, std::nullopt, "Global MCP import: ");
  }
  if (scope == McpImportScope::kProject || scope == McpImportScope::kAll) {
    if (result.project_root) {
      append(InstallForScopeAsync(adapters, false, result.project_root, agent_key, dry_run, stop));
      import(McpImportScope::kProject, result.project_root, "Project MCP import: ");
    } else {
      result.project_skipped = true;
    }
  }

  if (!problems.empty()) {
    InstallReport report{"mcp-import", {}};
    for (size_t i = 0; i < problems.size(); ++i) {
      report.entries.push_back(InstallEntry{i == 0 ? "MCP Server Import" : "Additional Import Issue",
                                            InstallStatus::kWarning, problems[i]});
    }
    result.reports.push_back(std::move(report));
  }
  if (!imports.empty()) result.import_report = Merge(imports);
  return result;
}

std::vector<InstallReport> InitService::InstallForScopeAsync(
    const std::vector<const ports::IAgentHarnessAdapter*>& adapters, bool global,
    const std::optional<std::string>& project_root, const std::optional<std::string>& agent_key, bool dry_run,
    std::stop_token stop) const {
  std::vector<InstallReport> reports;
  for (const ports::IAgentHarnessAdapter* adapter : adapters) {
    const std::string key(adapter->Key());
    if (!agent_key && !adapter->IsAvailable()) {
      reports.push_back(InstallReport{
          key, {InstallEntry{"Harness availability", InstallStatus::kSkipped, "harness not installed on this machine"}}});
      continue;
    }
    domain::hooks::InstallPlan plan;
    try {
      plan = adapter->GetInstallPlan(global, project_root);
    } catch (const common::OperationCanceledError&) {
      throw;
    } catch (const std::runtime_error& error) {
      // A plan that cannot be made (the program's own path unknown) is this
      // agent's failure; the other agents still install.
      reports.push_back(InstallReport{key, {InstallEntry{"Install plan", InstallStatus::kError, error.what()}}});
      continue;
    }
    InstallReport report = installer_.Install(plan, key, dry_run, stop);
    if (!dry_run && !global && project_root && IsSuccessfulInstall(report)) {
      const common::Result<common::Unit> registered = project_registry_.Register(*project_root, key, stop);
      if (!registered.IsOk()) {
        report.entries.push_back(
            InstallEntry{"Project registration", InstallStatus::kWarning, registered.Error().message});
      }
    }
    reports.push_back(std::move(report));
  }
  return reports;
}

common::Result<McpImportReport> InitService::RunImportAsync(const ports::IMcpServerImportService& import_service,
                                                            const std::optional<std::string>& agent_key,
                                                            McpImportScope scope,
                                                            const std::optional<std::string>& project_root,
                                                            bool dry_run, std::stop_token stop) {
  ports::McpImportRequest request;
  request.agent_key = agent_key;
  request.scope = scope;
  request.project_root = project_root;
  request.replace = false;
  request.dry_run = dry_run;
  // No confirmation: entries from a project's own files are listed, not
  // added; `drov mcp import --scope project` is where the user confirms them.
  return import_service.Import(request, stop);
}

std::vector<const ports::IAgentHarnessAdapter*> InitService::ResolveNamedAdapter(const std::string& agent_key) const {
  const ports::IAgentHarnessAdapter* adapter = registry_.Find(agent_key);
  if (adapter == nullptr) return {};
  return {adapter};
}

bool InitService::IsSuccessfulInstall(const InstallReport& report) {
  bool installed = false;
  for (const InstallEntry& entry : report.entries) {
    if (entry.status == InstallStatus::kError) return false;
    if (entry.status == InstallStatus::kInstalled || entry.status == InstallStatus::kAlreadyPresent) installed = true;
  }
  return installed;
}

std::optional<std::string> InitService::ResolveProjectRoot(const std::optional<std::string>& explicit_root) const {
  if (explicit_root && !common::IsNullOrWhiteSpace(*explicit_root)) {
    const fs::path absolute = fs::path(current_directory_()) / *explicit_root;
    return WithoutTrailingSeparators(absolute.lexically_normal().string());
  }
  return project_root_detector_.Detect(current_directory_());
}

}  // namespace drov::application::services

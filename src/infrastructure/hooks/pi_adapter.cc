#include "infrastructure/hooks/pi_adapter.h"

#include <filesystem>
#include <string>

#include "common/argument_error.h"
#include "common/home_directory.h"
#include "common/json_node.h"
#include "infrastructure/hooks/command_exists.h"
#include "infrastructure/skills/skill_renderer.h"
#include "infrastructure/storage/drov_data_options_factory.h"

namespace drov::infrastructure::hooks {

namespace fs = std::filesystem;
using domain::hooks::HarnessCapability;
using domain::hooks::InstallOperation;
using domain::hooks::UninstallOperation;

HarnessCapability PiAdapter::Capability() const { return HarnessCapability::PreToolUse; }

bool PiAdapter::IsAvailable() const {
  std::string home = common::HomeDirectory();
  std::error_code error;
  if (!home.empty() && fs::is_directory(fs::path(home) / ".pi" / "agent", error)) return true;
  return CommandExists("pi");
}

std::string PiAdapter::ResolveSettingsPath(bool global, const std::optional<std::string>& project_root) {
  if (global) return (fs::path(common::HomeDirectory()) / ".pi" / "agent" / "settings.json").string();
  if (!project_root) {
    throw common::ArgumentError("projectRoot", "Project root is required for project-scoped Pi install plans.");
  }
  return (fs::path(*project_root) / ".pi" / "settings.json").string();
}

std::string PiAdapter::PackageFolder(const std::string& data_directory) {
  return (fs::path(data_directory) / "pi-drov").string();
}

std::string PiAdapter::ManifestFor(std::string_view embedded_manifest, const std::string& program) {
  common::Result<common::JsonNode, std::string> parsed = common::ParseStrictJson(embedded_manifest);
  if (!parsed.IsOk() || !parsed.Value().is_object()) {
    throw common::InvalidOperationError("Embedded Pi package manifest is not a JSON object");
  }
  common::JsonNode manifest = std::move(parsed).Value();
  common::JsonNode drov = common::JsonNode::Object();
  if (const common::JsonNode* existing = manifest.Find("drov"); existing != nullptr && existing->is_object()) {
    drov = *existing;
  }
  drov.Set("program", common::JsonNode::String(program));
  manifest.Set("drov", std::move(drov));
  common::JsonStyle style = common::JsonStyle::Indented();
  style.escaping = common::JsonEscaping::kMinimal;
  return common::ToJson(manifest, style) + "\n";
}

std::string PiAdapter::DataDirectory() const {
  return data_options_ ? data_options_().data_directory : storage::DefaultDrovDataOptions().data_directory;
}

domain::hooks::InstallPlan PiAdapter::GetInstallPlan(bool global, const std::optional<std::string>& project_root) const {
  const std::string settings = ResolveSettingsPath(global, project_root);
  const std::string folder = PackageFolder(DataDirectory());
  const std::string program = program_ ? program_() : std::string();
  return {{
      InstallOperation::WriteFile{(fs::path(folder) / "package.json").string(),
                                  ManifestFor(renderer_.ReadResource(skills::kPiManifestResource),
                                              program.empty() ? "drov" : program)},
      InstallOperation::WriteFile{(fs::path(folder) / "index.js").string(),
                                  renderer_.ReadResource(skills::kPiExtensionResource)},
      InstallOperation::PatchJsonArrayValue{settings, "packages", folder},
  }};
}

domain::hooks::UninstallPlan PiAdapter::GetUninstallPlan(bool global,
                                                         const std::optional<std::string>& project_root) const {
  const std::string settings = ResolveSettingsPath(global, project_root);
  const std::string folder = PackageFolder(DataDirectory());
  domain::hooks::UninstallPlan plan{{
      UninstallOperation::RemoveJsonArrayValue{settings, "packages", folder},
      UninstallOperation::RemoveJsonArrayValue{settings, "packages", std::string(kLegacyPackageSource)},
  }};
  // Projects share the one package folder; the user-wide plan, which every
  // uninstall runs, takes its files away, then the folder unless something
  // else was put there.
  if (global) {
    plan.operations.push_back(UninstallOperation::DeleteFile{(fs::path(folder) / "package.json").string()});
    plan.operations.push_back(UninstallOperation::DeleteFile{(fs::path(folder) / "index.js").string()});
    plan.operations.push_back(UninstallOperation::DeleteDirectory{folder});
  }
  return plan;
}

}  // namespace drov::infrastructure::hooks

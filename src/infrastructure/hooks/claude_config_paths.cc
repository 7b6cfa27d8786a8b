#include "infrastructure/hooks/claude_config_paths.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "common/home_directory.h"
#include "common/text.h"

namespace drov::infrastructure::hooks {
namespace {

std::optional<std::string> ConfiguredDirectory() {
  const char* configured = std::getenv("CLAUDE_CONFIG_DIR");
  if (configured == nullptr) return std::nullopt;
  return std::string(configured);
}

// A blank value counts as unset, as Claude Code itself treats it.
bool IsSet(const std::optional<std::string>& config_dir) {
  return config_dir && !common::IsNullOrWhiteSpace(*config_dir);
}

}  // namespace

std::string ClaudeConfigPaths::UserDirectoryFor(std::string_view home, const std::optional<std::string>& config_dir) {
  if (IsSet(config_dir)) return *config_dir;
  return (std::filesystem::path(home) / ".claude").string();
}

std::string ClaudeConfigPaths::StateFileFor(std::string_view home, const std::optional<std::string>& config_dir) {
  const std::filesystem::path folder = IsSet(config_dir) ? std::filesystem::path(*config_dir) : std::filesystem::path(home);
  return (folder / ".claude.json").string();
}

std::string ClaudeConfigPaths::ResolveUserDirectory() {
  return UserDirectoryFor(common::HomeDirectory(), ConfiguredDirectory());
}

std::string ClaudeConfigPaths::ResolveStateFile() {
  return StateFileFor(common::HomeDirectory(), ConfiguredDirectory());
}

}  // namespace drov::infrastructure::hooks

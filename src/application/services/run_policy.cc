#include "application/services/run_policy.h"

#include <array>
#include <filesystem>
#include <string>

namespace drov::application::services {

namespace {

constexpr std::array<std::string_view, 6> kPackageManagers = {"npm", "pnpm", "yarn",
                                                              "bun", "npx", "corepack"};

}  // namespace

bool RunPolicy::IsPackageManager(std::string_view program) {
  const std::string stem = std::filesystem::path(std::string(program)).stem().string();
  for (std::string_view manager : kPackageManagers) {
    if (stem == manager) return true;
  }
  return false;
}

std::chrono::milliseconds RunPolicy::CommandLineTimeout(std::string_view program,
                                                        bool agent_owns_timeout) {
  if (agent_owns_timeout) return kNoTimeout;
  return IsPackageManager(program) ? kPackageManagerTimeout : kCommandTimeout;
}

std::chrono::milliseconds RunPolicy::ToolTimeout(bool agent_owns_timeout) {
  return agent_owns_timeout ? kNoTimeout : kCommandTimeout;
}

RunPolicy::Override RunPolicy::FromMilliseconds(std::optional<int> milliseconds) {
  if (!milliseconds) return {};
  if (*milliseconds <= 0) return {std::nullopt, true};
  return {std::chrono::milliseconds(*milliseconds), false};
}

}  // namespace drov::application::services

#include "infrastructure/hooks/pi_adapter.h"

#include <filesystem>
#include <string>

#include "common/home_directory.h"
#include "infrastructure/hooks/command_exists.h"

namespace drov::infrastructure::hooks {

using domain::hooks::HarnessCapability;

HarnessCapability PiAdapter::Capability() const { return HarnessCapability::PreToolUse; }

bool PiAdapter::IsAvailable() const {
  std::string home = common::HomeDirectory();
  std::error_code error;
  if (!home.empty() &&
      std::filesystem::is_directory(std::filesystem::path(home) / ".pi" / "agent", error)) {
    return true;
  }
  return CommandExists("pi");
}

}  // namespace drov::infrastructure::hooks

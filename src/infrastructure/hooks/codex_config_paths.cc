#include "infrastructure/hooks/codex_config_paths.h"

#include <cstdlib>

#include "common/home_directory.h"
#include "common/text.h"

namespace drov::infrastructure::hooks {

std::string CodexConfigPaths::ResolveHome() {
  const char* configured = std::getenv("CODEX_HOME");
  if (configured != nullptr && !common::IsNullOrWhiteSpace(configured)) return configured;
  std::string home = common::HomeDirectory();
  if (!home.empty() && home.back() != '/') home += '/';
  return home + ".codex";
}

}  // namespace drov::infrastructure::hooks

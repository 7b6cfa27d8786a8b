#ifndef DROV_INFRASTRUCTURE_HOOKS_CODEX_CONFIG_PATHS_H_
#define DROV_INFRASTRUCTURE_HOOKS_CODEX_CONFIG_PATHS_H_

#include <string>

namespace drov::infrastructure::hooks {

/// The one place that decides where Codex keeps its configuration.
class CodexConfigPaths {
 public:
  /// CODEX_HOME when set and not blank, used verbatim; otherwise ".codex"
  /// in the user's home directory. Read anew on every call.
  static std::string ResolveHome();
};

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_CODEX_CONFIG_PATHS_H_

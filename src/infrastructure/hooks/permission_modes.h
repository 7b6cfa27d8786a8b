#ifndef DROV_INFRASTRUCTURE_HOOKS_PERMISSION_MODES_H_
#define DROV_INFRASTRUCTURE_HOOKS_PERMISSION_MODES_H_

#include <string_view>

namespace drov::infrastructure::hooks {

/// Whether an agent in this permission mode (the "permission_mode" Claude
/// Code and Codex send with a hook payload) runs a command its rules allow
/// without asking: "default", "acceptEdits", "dontAsk", "bypassPermissions".
/// In plan mode, or a mode Drov does not know, a rewritten line could change
/// what the agent does with the call.
inline bool RunsAllowedCommandsUnasked(std::string_view mode) {
  return mode == "default" || mode == "acceptEdits" || mode == "dontAsk" || mode == "bypassPermissions";
}

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_PERMISSION_MODES_H_

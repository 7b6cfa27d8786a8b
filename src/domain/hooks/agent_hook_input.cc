#include "domain/hooks/agent_hook_input.h"

#include <nlohmann/json.hpp>

namespace drov::domain::hooks {

bool operator==(const AgentHookInput& a, const AgentHookInput& b) {
  if (a.tool_name != b.tool_name || a.command != b.command || a.path != b.path ||
      a.timeout_ms != b.timeout_ms || a.run_in_background != b.run_in_background ||
      a.drov_program != b.drov_program || a.working_directory != b.working_directory) {
    return false;
  }
  if (a.raw_payload == b.raw_payload) return true;
  if (a.raw_payload == nullptr || b.raw_payload == nullptr) return false;
  return *a.raw_payload == *b.raw_payload;
}

}  // namespace drov::domain::hooks

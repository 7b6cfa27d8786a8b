#include "infrastructure/hooks/hooks_json_context.h"

#include <utility>

namespace drov::infrastructure::hooks {

using common::JsonWriter;

common::JsonStyle HooksJsonContext::Style() {
  common::JsonStyle style = common::JsonStyle::Compact();
  style.escaping = common::JsonEscaping::kAsciiOnly;
  return style;
}

std::string HooksJsonContext::Serialize(const ClaudeHookOutput& reply) {
  const ClaudeHookSpecificOutput& specific = reply.hook_specific_output;
  JsonWriter json(Style());
  json.BeginObject().Key("hookSpecificOutput").BeginObject();
  json.Member("hookEventName", specific.hook_event_name)
      .Member("permissionDecision", specific.permission_decision)
      .Member("permissionDecisionReason", specific.permission_decision_reason);
  if (specific.updated_input) json.Key("updatedInput").Value(*specific.updated_input);
  json.EndObject().EndObject();
  return std::move(json).Take();
}

std::string HooksJsonContext::Serialize(const CodexHookOutput& reply) {
  const CodexHookSpecificOutput& specific = reply.hook_specific_output;
  JsonWriter json(Style());
  json.BeginObject()
      .Key("hookSpecificOutput")
      .BeginObject()
      .Member("hookEventName", specific.hook_event_name)
      .Member("permissionDecision", specific.permission_decision)
      .Member("permissionDecisionReason", specific.permission_decision_reason)
      .EndObject()
      .EndObject();
  return std::move(json).Take();
}

std::string HooksJsonContext::Serialize(const CopilotCliOutput& reply) {
  JsonWriter json(Style());
  json.BeginObject()
      .Member("permissionDecision", reply.permission_decision)
      .Member("permissionDecisionReason", reply.permission_decision_reason)
      .EndObject();
  return std::move(json).Take();
}

}  // namespace drov::infrastructure::hooks

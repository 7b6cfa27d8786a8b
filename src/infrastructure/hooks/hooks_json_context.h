#ifndef DROV_INFRASTRUCTURE_HOOKS_HOOKS_JSON_CONTEXT_H_
#define DROV_INFRASTRUCTURE_HOOKS_HOOKS_JSON_CONTEXT_H_

#include <string>

#include "common/json_writer.h"
#include "infrastructure/hooks/hook_reply_records.h"

namespace drov::infrastructure::hooks {

/// Writes every hook reply: compact (no white space), members in the
/// records' order, and plain ASCII (anything beyond written as upper-case
/// \uXXXX escapes, astral characters as surrogate pairs), so a reply reads
/// the same whatever encoding the agent decodes its hook's output with.
class HooksJsonContext {
 public:
  static common::JsonStyle Style();

  static std::string Serialize(const ClaudeHookOutput& reply);
  static std::string Serialize(const CodexHookOutput& reply);
  static std::string Serialize(const CopilotCliOutput& reply);
};

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_HOOKS_JSON_CONTEXT_H_

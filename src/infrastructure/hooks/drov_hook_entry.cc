#include "infrastructure/hooks/drov_hook_entry.h"

#include <optional>
#include <string>
#include <vector>

#include "common/shell_line.h"

namespace drov::infrastructure::hooks {
namespace {

std::string_view FileNameOf(std::string_view program) {
  const size_t slash = program.rfind('/');
  return slash == std::string_view::npos ? program : program.substr(slash + 1);
}

}  // namespace

bool IsDrovHookEntry(const common::JsonNode& element) { return DrovHookProgram(element).has_value(); }

std::optional<std::string> DrovHookProgram(const common::JsonNode& element) {
  if (!element.is_object()) return std::nullopt;
  const common::JsonNode* hooks = element.Find("hooks");
  if (hooks == nullptr || !hooks->is_array() || hooks->elements().size() != 1) return std::nullopt;
  const common::JsonNode& hook = hooks->elements().front();
  if (!hook.is_object()) return std::nullopt;
  const common::JsonNode* type = hook.Find("type");
  const common::JsonNode* command = hook.Find("command");
  if (type == nullptr || !type->is_string() || type->text() != "command") return std::nullopt;
  if (command == nullptr || !command->is_string()) return std::nullopt;
  std::optional<std::vector<std::string>> words = common::ParseShellLine(command->text()).SingleCommandWords();
  if (!words || words->size() < 2 || FileNameOf((*words)[0]) != "drov" || (*words)[1] != "hook") return std::nullopt;
  return std::move((*words)[0]);
}

}  // namespace drov::infrastructure::hooks

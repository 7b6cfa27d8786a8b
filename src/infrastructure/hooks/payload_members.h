#ifndef DROV_INFRASTRUCTURE_HOOKS_PAYLOAD_MEMBERS_H_
#define DROV_INFRASTRUCTURE_HOOKS_PAYLOAD_MEMBERS_H_

// Strict readers of hook payload members for the dialects that treat a
// member of an unexpected JSON type as a failure rather than "not mine".

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace drov::infrastructure::hooks {

/// The member `name` of `object`, or null when there is none. Throws
/// std::runtime_error when `object` is not a JSON object; `what` names it.
const nlohmann::ordered_json* FindMember(const nlohmann::ordered_json& object,
                                         std::string_view name, std::string_view what = "payload");

/// The text of a string value, or none for JSON null. Throws
/// std::runtime_error for any other type; `name` names the member.
std::optional<std::string> StringOrNull(const nlohmann::ordered_json& value, std::string_view name);

/// The text of member `name` when it is present and a string; none when it
/// is absent or null. Throws as FindMember and StringOrNull do.
std::optional<std::string> StringMember(const nlohmann::ordered_json& object, std::string_view name,
                                        std::string_view what = "payload");

/// The payload's "cwd", the directory the agent runs the call in, when it is
/// a non-empty string; none otherwise. Never throws.
std::optional<std::string> PayloadWorkingDirectory(const nlohmann::ordered_json& payload);

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_PAYLOAD_MEMBERS_H_

#include "infrastructure/hooks/payload_members.h"

#include <stdexcept>

namespace drov::infrastructure::hooks {

using nlohmann::ordered_json;

const ordered_json* FindMember(const ordered_json& object, std::string_view name,
                               std::string_view what) {
  if (!object.is_object()) {
    throw std::runtime_error("The " + std::string(what) + " must be a JSON object, but is " +
                             std::string(object.type_name()) + ".");
  }
  auto it = object.find(std::string(name));
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> StringOrNull(const ordered_json& value, std::string_view name) {
  if (value.is_string()) return value.get_ref<const std::string&>();
  if (value.is_null()) return std::nullopt;
  throw std::runtime_error("The member '" + std::string(name) +
                           "' must be a string or null, but is " + std::string(value.type_name()) +
                           ".");
}

std::optional<std::string> StringMember(const ordered_json& object, std::string_view name,
                                        std::string_view what) {
  const ordered_json* member = FindMember(object, name, what);
  return member == nullptr ? std::nullopt : StringOrNull(*member, name);
}

std::optional<std::string> PayloadWorkingDirectory(const nlohmann::ordered_json& payload) {
  if (!payload.is_object()) return std::nullopt;
  auto cwd = payload.find("cwd");
  if (cwd == payload.end() || !cwd->is_string() || cwd->get_ref<const std::string&>().empty()) return std::nullopt;
  return cwd->get<std::string>();
}

}  // namespace drov::infrastructure::hooks

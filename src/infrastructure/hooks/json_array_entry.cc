#include "infrastructure/hooks/json_array_entry.h"

#include "infrastructure/hooks/config_file.h"

namespace drov::infrastructure::hooks {

std::optional<std::string> NamedByArrayEntry(const std::string& file, const std::string& list,
                                             const common::JsonNode& element) {
  if (element.is_null()) return std::nullopt;
  if (element.is_string()) return element.text();
  if (element.is_object()) {
    const common::JsonNode* source = element.Find("source");
    if (source != nullptr && source->is_string()) return source->text();
    return std::nullopt;
  }
  throw ConfigFileError(file + ": \"" + list + "[]\" is " + std::string(element.KindName()) +
                        ", not a string or an object");
}

}  // namespace drov::infrastructure::hooks

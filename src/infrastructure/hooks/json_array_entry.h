#ifndef DROV_INFRASTRUCTURE_HOOKS_JSON_ARRAY_ENTRY_H_
#define DROV_INFRASTRUCTURE_HOOKS_JSON_ARRAY_ENTRY_H_

#include <optional>
#include <string>

#include "common/json_node.h"

namespace drov::infrastructure::hooks {

/// What an element of a list of names (Pi's "packages") names: a string
/// names itself; an object, Pi's form that filters what a package brings
/// (`{"source": "npm:…", "extensions": []}`), names its "source" (nothing
/// when that is not a string). None for null; other kinds raise
/// ConfigFileError naming `file` and `list`.
std::optional<std::string> NamedByArrayEntry(const std::string& file, const std::string& list,
                                             const common::JsonNode& element);

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_JSON_ARRAY_ENTRY_H_

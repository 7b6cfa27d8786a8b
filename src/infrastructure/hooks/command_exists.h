#ifndef DROV_INFRASTRUCTURE_HOOKS_COMMAND_EXISTS_H_
#define DROV_INFRASTRUCTURE_HOOKS_COMMAND_EXISTS_H_

#include <string_view>

namespace drov::infrastructure::hooks {

/// Whether a program called `name` is on the search path: a file (not a
/// directory) named `name` in any entry of PATH. An absent or blank PATH
/// finds nothing; empty entries are skipped, the others are used as they are.
bool CommandExists(std::string_view name);

/// The same test against the given PATH value instead of the environment's.
bool CommandExistsOnPath(std::string_view name, std::string_view path_variable);

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_COMMAND_EXISTS_H_

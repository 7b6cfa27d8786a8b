#ifndef DROV_INFRASTRUCTURE_HOOKS_DROV_PROGRAM_PATH_H_
#define DROV_INFRASTRUCTURE_HOOKS_DROV_PROGRAM_PATH_H_

#include <optional>
#include <string>
#include <string_view>

namespace drov::infrastructure::hooks {

/// The full path under which agents should start the running Drov: the first
/// `drov` in an absolute entry of `path_variable` that is the running
/// executable itself (a link kept stable across updates and package
/// upgrades, such as ~/.local/bin/drov), else `executable` itself when it is
/// named `drov`, else the first executable `drov` on the path (Drov's hook
/// entries are recognised by that name). None when `executable` is empty
/// (the platform could not tell) or nothing fits. Agents start hooks and MCP
/// servers with their own search path, which need not hold Drov.
std::optional<std::string> ResolveDrovProgramPath(const std::string& executable, std::string_view path_variable);

/// The same for the running process and the environment's PATH.
std::optional<std::string> ResolveRunningDrovProgramPath();

/// The running executable's path when `drov init` would write that path
/// itself into agents' hooks although it is neither reached through an
/// absolute PATH entry nor an install made by the install script or
/// Homebrew: a build output such as build/release/drov, which hooks stop
/// finding once the folder moves or is rebuilt elsewhere. None otherwise.
std::optional<std::string> UnsettledDrovProgram(const std::string& executable, std::string_view path_variable,
                                                const std::string& home);

/// The program a rewritten line should name for it to run in an agent's
/// shell, which has the search path the hook has: none (plain `drov`) when
/// that path finds a drov, else the running executable's full path (Drov
/// started by its path, with no install step); none when the platform cannot
/// tell it.
std::optional<std::string> DrovProgramForAgentShell();

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_DROV_PROGRAM_PATH_H_

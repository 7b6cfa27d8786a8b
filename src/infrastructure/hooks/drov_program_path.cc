#include "infrastructure/hooks/drov_program_path.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "infrastructure/hooks/command_exists.h"
#include "infrastructure/system/current_executable.h"
#include "infrastructure/system/program_search.h"

namespace drov::infrastructure::hooks {

namespace fs = std::filesystem;

std::optional<std::string> ResolveDrovProgramPath(const std::string& executable, std::string_view path_variable) {
  if (executable.empty()) return std::nullopt;
  std::optional<std::string> first_on_path;
  std::error_code error;
  // A relative entry names nothing fixed: hooks run from any directory.
  const std::optional<std::string> running =
      system::SearchPath("drov", path_variable, system::PathEntries::kAbsolute, [&](const std::string& candidate) {
        if (fs::equivalent(candidate, executable, error)) return true;
        if (!first_on_path && system::IsExecutableFile(candidate)) first_on_path = candidate;
        return false;
      });
  if (running) return running;
  // Drov's own entries are known by the program's name: a program called
  // otherwise (a test harness, a renamed copy) names the drov on PATH.
  if (fs::path(executable).filename() == "drov") return executable;
  return first_on_path;
}

std::optional<std::string> ResolveRunningDrovProgramPath() {
  const char* path = std::getenv("PATH");
  return ResolveDrovProgramPath(system::CurrentExecutablePath(), path == nullptr ? "" : path);
}

std::optional<std::string> DrovProgramForAgentShell() {
  const char* path = std::getenv("PATH");
  if (CommandExistsOnPath("drov", path == nullptr ? "" : path)) return std::nullopt;
  std::string program = system::CurrentExecutablePath();
  if (program.empty()) return std::nullopt;
  return program;
}

}  // namespace drov::infrastructure::hooks

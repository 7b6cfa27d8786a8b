#include "infrastructure/hooks/drov_program_path.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "infrastructure/hooks/command_exists.h"
#include "infrastructure/system/current_executable.h"

namespace drov::infrastructure::hooks {

namespace fs = std::filesystem;

std::optional<std::string> ResolveDrovProgramPath(const std::string& executable, std::string_view path_variable) {
  if (executable.empty()) return std::nullopt;
  std::optional<std::string> first_on_path;
  std::error_code error;
  while (!path_variable.empty()) {
    const size_t colon = path_variable.find(':');
    const std::string_view entry = path_variable.substr(0, colon);
    path_variable = colon == std::string_view::npos ? std::string_view() : path_variable.substr(colon + 1);
    // A relative entry names nothing fixed: hooks run from any directory.
    if (!entry.starts_with("/")) continue;
    const fs::path candidate = fs::path(entry) / "drov";
    if (fs::equivalent(candidate, executable, error)) return candidate.string();
    if (!first_on_path && fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) {
      first_on_path = candidate.string();
    }
  }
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

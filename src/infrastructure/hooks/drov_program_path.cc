#include "infrastructure/hooks/drov_program_path.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "infrastructure/system/current_executable.h"
#include "infrastructure/system/program_search.h"
#include "infrastructure/updates/install_metadata_store.h"

namespace drov::infrastructure::hooks {

namespace fs = std::filesystem;

std::optional<std::string> ResolveDrovProgramPath(const std::string& executable, std::string_view path_variable) {
  if (executable.empty()) return std::nullopt;
  // A relative entry names nothing fixed: hooks run from any directory.
  std::optional<std::string> link =
      system::SearchPath("drov", path_variable, system::PathEntries::kAbsolute, [&](const std::string& candidate) {
        std::error_code error;
        return fs::equivalent(candidate, executable, error);
      });
  if (link) return link;
  // Drov's own entries are known by the program's name: a program called
  // otherwise (a test harness, a renamed copy) names the drov on PATH.
  if (fs::path(executable).filename() == "drov") return executable;
  return system::SearchPath("drov", path_variable, system::PathEntries::kAbsolute, system::IsExecutableFile);
}

std::optional<std::string> UnsettledDrovProgram(const std::string& executable, std::string_view path_variable,
                                                const std::string& home) {
  if (ResolveDrovProgramPath(executable, path_variable) != executable) return std::nullopt;
  // Reached through PATH under its own name (a bin folder holding the
  // build's program itself): it stays where PATH says.
  if (system::SearchPath("drov", path_variable, system::PathEntries::kAbsolute, [&](const std::string& candidate) {
        std::error_code error;
        return fs::equivalent(candidate, executable, error);
      })) {
    return std::nullopt;
  }
  const std::string source = updates::DetectSource(executable, false, home, "", updates::ResolveDirectoryLink);
  if (source == "script" || source == "homebrew") return std::nullopt;
  return executable;
}

std::optional<std::string> ResolveRunningDrovProgramPath() {
  const char* path = std::getenv("PATH");
  return ResolveDrovProgramPath(system::CurrentExecutablePath(), path == nullptr ? "" : path);
}

std::optional<std::string> DrovProgramForAgentShell() {
  const char* path = std::getenv("PATH");
  // The agent's shell finds only an executable drov, as the rewrite's own
  // program check requires.
  if (system::IsRunnableProgram("drov", path == nullptr ? "" : path)) return std::nullopt;
  std::string program = system::CurrentExecutablePath();
  if (program.empty()) return std::nullopt;
  return program;
}

}  // namespace drov::infrastructure::hooks

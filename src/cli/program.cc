#include "cli/program.h"

#include <string>
#include <vector>

#include "cli/command_line/invocation.h"
#include "cli/composition_root.h"

namespace drov::cli {
namespace {

// The root command is named after the executable, without directory or extension.
std::string ProgramName(const char* argv0) {
  std::string name = argv0 == nullptr ? "drov" : argv0;
  auto slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  auto dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  return name.empty() ? "drov" : name;
}

}  // namespace

int RunProgram(int argc, char** argv) {
  CompositionRoot root;
  Command command = root.BuildRootCommand(ProgramName(argc > 0 ? argv[0] : nullptr));
  std::vector<std::string> tokens(argv + (argc > 0 ? 1 : 0), argv + argc);
  return Invoke(command, tokens, DROV_VERSION);
}

}  // namespace drov::cli

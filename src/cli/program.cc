#include "cli/program.h"

namespace drov::cli {

int RunProgram(int, char**) { return 0; }

}  // namespace drov::cli

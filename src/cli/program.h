#ifndef DROV_CLI_PROGRAM_H_
#define DROV_CLI_PROGRAM_H_

namespace drov::cli {

/// The process entry: builds the command tree, parses the arguments and runs
/// the selected command. Returns the process exit code.
int RunProgram(int argc, char** argv);

}  // namespace drov::cli

#endif  // DROV_CLI_PROGRAM_H_

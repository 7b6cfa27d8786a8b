#ifndef DROV_INFRASTRUCTURE_RUNNER_CHILD_SPAWN_H_
#define DROV_INFRASTRUCTURE_RUNNER_CHILD_SPAWN_H_

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/runner/command_invocation.h"

namespace drov::infrastructure::runner {

/// The program a run starts and its argument list (the first argument is the
/// name the caller gave, not the path found).
struct ProgramCall {
  std::string program;
  std::vector<std::string> arguments;
};

/// What `invocation` starts: the shell interpreter's -c for a line run through
/// the shell, else its executable looked up once in Drov's PATH, as the shell
/// does, so the start runs one execve. Relative PATH entries count from the
/// child's working directory. Fails with ENOENT (EACCES when only files that
/// may not be run were found).
std::optional<ProgramCall> ResolveProgramCall(const domain::runner::CommandInvocation& invocation,
                                              int* error);

/// Drov's environment with the overrides applied: an inherited variable of an
/// overridden name is left out and the override added.
std::vector<std::string> BuildEnvironment(const std::map<std::string, std::string>& overrides);

/// The null-terminated pointer array execve takes; `texts` must outlive it.
std::vector<char*> PointersTo(std::vector<std::string>& texts);

/// What the child does between vfork and exec. It runs on the parent's
/// memory while the parent's thread waits, so it only makes system calls and
/// writes nothing but its own stack and `error`.
struct ChildSetup {
  const char* program = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int stdout_fd = -1;  // buffered runs: the write ends of the pipes
  int stderr_fd = -1;
  bool empty_input = false;  // standard input from /dev/null instead of Drov's
  const char* working_directory = nullptr;
  bool take_terminal = false;  // passthrough runs that own the terminal
  pid_t parent = 0;
  // The errno of a step that failed. The parent reads it once vfork returns,
  // when the child has either exec'd or exited: a pipe closed by exec would
  // tell the same, but only once the exec has gone further, and waking the
  // parent through it costs a good part of a millisecond on a virtual machine.
  volatile int* error = nullptr;
};

/// Starts the child in a process group of its own, every signal at its
/// default action and none blocked, with the streams and the directory of
/// `setup` and a SIGKILL when Drov dies. Returns 0 or the errno of what
/// failed, the child then reaped.
int StartChild(ChildSetup setup, pid_t* pid);

}  // namespace drov::infrastructure::runner

#endif  // DROV_INFRASTRUCTURE_RUNNER_CHILD_SPAWN_H_

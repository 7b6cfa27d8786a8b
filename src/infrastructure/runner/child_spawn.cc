#include "infrastructure/runner/child_spawn.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "infrastructure/runner/shell_interpreter.h"
#include "infrastructure/system/program_search.h"

extern char** environ;

namespace drov::infrastructure::runner {

namespace {

/// Where the program named `name` is; see ResolveProgramCall.
std::optional<std::string> ResolveProgram(const std::string& name,
                                          const std::optional<std::string>& working_directory,
                                          int* error) {
  if (name.find('/') != std::string::npos) return name;
  const char* path_variable = std::getenv("PATH");
  bool denied = false;
  std::optional<std::string> found = system::SearchPath(
      name, path_variable != nullptr ? path_variable : "/bin:/usr/bin",
      system::PathEntries::kNonEmpty, [&](const std::string& candidate) {
        const std::string on_disk = candidate.starts_with('/') || !working_directory
                                        ? candidate
                                        : *working_directory + "/" + candidate;
        struct stat info {};
        if (::stat(on_disk.c_str(), &info) != 0) return false;
        if (S_ISREG(info.st_mode) && ::access(on_disk.c_str(), X_OK) == 0) return true;
        denied = true;
        return false;
      });
  if (!found) *error = denied ? EACCES : ENOENT;
  return found;
}

[[noreturn]] void FailChild(volatile int* into, int error) {
  *into = error != 0 ? error : EIO;  // zero would read as a started child
  ::_exit(127);
}

/// A process group of its own, every signal at its default action and none
/// blocked (the caller may block SIGINT/SIGTERM for a signal-watch thread or
/// ignore SIGPIPE, and the child must inherit neither), the streams and the
/// directory of the run, and a SIGKILL when Drov dies: a Drov killed outright
/// leaves no wrapped command running.
[[noreturn]] __attribute__((noinline)) void RunChild(const ChildSetup& setup) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &default_action, nullptr);
  }
  if (::setpgid(0, 0) != 0) FailChild(setup.error, errno);
#if defined(__linux__)
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) FailChild(setup.error, errno);
  if (::getppid() != setup.parent) ::_exit(127);  // Drov died before the request took hold
#endif
  if (setup.empty_input) {
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd < 0) FailChild(setup.error, errno);
    if (null_fd != STDIN_FILENO) {
      if (::dup2(null_fd, STDIN_FILENO) < 0) FailChild(setup.error, errno);
      ::close(null_fd);
    }
  }
  if (setup.stdout_fd >= 0) {
    if (::dup2(setup.stdout_fd, STDOUT_FILENO) < 0) FailChild(setup.error, errno);
    if (::dup2(setup.stderr_fd, STDERR_FILENO) < 0) FailChild(setup.error, errno);
  }
  if (setup.working_directory != nullptr && ::chdir(setup.working_directory) != 0) {
    FailChild(setup.error, errno);
  }
  // Taken before exec, so the child never reads the terminal from the
  // background (which would stop it with SIGTTOU/SIGTTIN); every signal is
  // still blocked here.
  if (setup.take_terminal && ::tcsetpgrp(STDIN_FILENO, ::getpid()) != 0) {
    FailChild(setup.error, errno);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(setup.program, setup.argv, setup.envp);
  FailChild(setup.error, errno);
}

}  // namespace

std::optional<ProgramCall> ResolveProgramCall(const domain::runner::CommandInvocation& invocation,
                                              int* error) {
  ProgramCall call;
  if (invocation.run_through_shell) {
    call.program = ShellInterpreter();
    call.arguments = {call.program, "-c", invocation.original_command};
    return call;
  }
  std::optional<std::string> resolved =
      ResolveProgram(invocation.executable, invocation.working_directory, error);
  if (!resolved) return std::nullopt;
  call.program = std::move(*resolved);
  call.arguments.reserve(invocation.arguments.size() + 1);
  call.arguments.push_back(invocation.executable);
  call.arguments.insert(call.arguments.end(), invocation.arguments.begin(),
                        invocation.arguments.end());
  return call;
}

std::vector<std::string> BuildEnvironment(const std::map<std::string, std::string>& overrides) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    const std::string name(text.substr(0, text.find('=')));
    if (overrides.count(name) == 0) entries.emplace_back(text);
  }
  for (const auto& [name, value] : overrides) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

/// Every signal stays blocked around vfork, so no handler of Drov's ever runs
/// in the child.
int StartChild(ChildSetup setup, pid_t* pid) {
  volatile int child_error = 0;
  setup.error = &child_error;
  setup.parent = ::getpid();
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t child = ::vfork();
  if (child == 0) RunChild(setup);
  const int vfork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (child < 0) return vfork_error;
  if (const int error = child_error; error != 0) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return error;
  }
  *pid = child;
  return 0;
}

}  // namespace drov::infrastructure::runner

#include "infrastructure/runner/process_command_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <pthread.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/cancellation.h"
#include "common/text.h"
#include "infrastructure/runner/shell_interpreter.h"
#include "infrastructure/system/program_search.h"

extern char** environ;

namespace drov::infrastructure::runner {

namespace {

using common::Error;
using common::Result;
using domain::runner::CommandInvocation;
using domain::runner::CommandOutput;
using domain::runner::ToolRunMode;
using Clock = std::chrono::steady_clock;

constexpr const char* kStartFailedCode = "PROCESS_START_FAILED";
constexpr const char* kCancelledCode = "CANCELLED";
constexpr const char* kCancelledMessage = "Operation was cancelled.";

std::string ErrnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

/// Owns one file descriptor and closes it on destruction.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }

  int get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

/// A pipe whose two ends are closed on exec, so that children started by
/// concurrent calls never inherit (and hold open) another call's pipe.
struct Pipe {
  Fd read;
  Fd write;

  /// Returns 0 or the errno of the failure.
  int Open() {
    int fds[2];
#if defined(__linux__)
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
#else
    if (::pipe(fds) != 0) return errno;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
    read.Reset(fds[0]);
    write.Reset(fds[1]);
    return 0;
  }
};

void WriteWakeByte(int fd) {
  const char byte = 1;
  while (::write(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

/// Drov's environment with the overrides applied: an inherited variable of an
/// overridden name is left out and the override added.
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

/// What the child does between vfork and exec. It runs on the parent's
/// memory while the parent's thread waits, so it only makes system calls and
/// writes nothing but its own stack and `error`.
struct ChildSetup {
  const char* program = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int stdout_fd = -1;  // buffered runs: the write ends of the pipes
  int stderr_fd = -1;
  const char* working_directory = nullptr;
  bool take_terminal = false;  // passthrough runs that own the terminal
  pid_t parent = 0;
  // The errno of a step that failed. The parent reads it once vfork returns,
  // when the child has either exec'd or exited: a pipe closed by exec would
  // tell the same, but only once the exec has gone further, and waking the
  // parent through it costs a good part of a millisecond on a virtual machine.
  volatile int* error = nullptr;
};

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
  if (setup.stdout_fd >= 0) {
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd < 0) FailChild(setup.error, errno);
    if (null_fd != STDIN_FILENO) {
      if (::dup2(null_fd, STDIN_FILENO) < 0) FailChild(setup.error, errno);
      ::close(null_fd);
    }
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

/// Starts the child; returns 0 or the errno of what failed, the child then
/// reaped. Every signal stays blocked around vfork, so no handler of Drov's
/// ever runs in the child.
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

std::string StartFailure(const CommandInvocation& invocation, int error) {
  std::string message = "Cannot start '" + invocation.executable + "'";
  if (invocation.working_directory) message += " in '" + *invocation.working_directory + "'";
  return message + ": " + ErrnoText(error) + ".";
}

/// How long a tree that was asked to end (SIGTERM) has before SIGKILL: a
/// Drov inside it (a rewritten line) uses this time to end its own child,
/// which runs in a process group of its own that our signals cannot reach.
constexpr std::chrono::milliseconds kTerminateGrace{500};

/// Sends `signal` to the child's process group and to the child itself (in
/// case it left the group). Failures, such as a group that is already gone,
/// are ignored.
void SignalTree(pid_t pid, int signal) {
  ::kill(-pid, signal);
  ::kill(pid, signal);
}

void KillTree(pid_t pid) { SignalTree(pid, SIGKILL); }

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

/// Hands the terminal on standard input to a passthrough child's group when
/// Drov is that terminal's foreground process, and takes it back when the run
/// ends.
class TerminalHandover {
 public:
  /// True when standard input is a terminal whose foreground group is Drov's.
  static bool Applies() {
    return ::isatty(STDIN_FILENO) == 1 && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
  }

  void HandTo(pid_t child_group, bool child_took_it) {
    active_ = true;
    if (child_took_it) return;
    ::tcsetpgrp(STDIN_FILENO, child_group);
    // The child may have read the terminal before it was its own and been
    // stopped for that; let it go on.
    ::kill(-child_group, SIGCONT);
  }

  /// Drov is a background process at this point; a tcsetpgrp from the
  /// background raises SIGTTOU unless the calling thread blocks it.
  ~TerminalHandover() {
    if (!active_) return;
    sigset_t block;
    sigset_t previous;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    ::pthread_sigmask(SIG_BLOCK, &block, &previous);
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

 private:
  bool active_ = false;
};

enum class Outcome { kRunning, kExited, kTimedOut, kCancelled };

/// Reports the child's exit through a descriptor the run loop polls, without
/// reaping it: the child stays a zombie until Reap, so its process group id
/// cannot be reused by another process while this call may still send it a
/// signal. A process descriptor (Linux) becomes readable at the exit; where
/// there is none, a thread waits and writes a byte into a pipe.
class ExitWatch {
 public:
  ExitWatch(const ExitWatch&) = delete;
  ExitWatch& operator=(const ExitWatch&) = delete;
  /// On an early way out (an exception) the child must not outlive the call.
  ~ExitWatch() {
    if (!reaped_) Reap(/*kill_first=*/true);
  }

  /// Starts watching; fails with the errno of a pipe that cannot be opened.
  static std::unique_ptr<ExitWatch> Start(pid_t pid, int* error) {
    std::unique_ptr<ExitWatch> watch(new ExitWatch(pid));
#if defined(__linux__) && defined(SYS_pidfd_open)
    watch->process_fd_.Reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (watch->process_fd_.IsOpen()) return watch;
#endif
    if ((*error = watch->signal_.Open()) != 0) {
      watch->reaped_ = true;  // the caller reaps after its own kill
      return nullptr;
    }
    watch->thread_ = std::thread([pid, fd = watch->signal_.write.get()] {
      siginfo_t info{};
      while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
             errno == EINTR) {
      }
      WriteWakeByte(fd);
    });
    return watch;
  }

  /// Readable once the child has exited.
  int fd() const { return process_fd_.IsOpen() ? process_fd_.get() : signal_.read.get(); }

  /// Kills the tree when asked, waits for the exit and reaps the child;
  /// returns its wait status.
  int Reap(bool kill_first) {
    reaped_ = true;
    if (kill_first) KillTree(pid_);
    if (thread_.joinable()) thread_.join();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

 private:
  explicit ExitWatch(pid_t pid) : pid_(pid) {}

  pid_t pid_;
  bool reaped_ = false;
  Fd process_fd_;
  Pipe signal_;  // the thread's wake-up, without a process descriptor
  std::thread thread_;
};

/// Where the program of `invocation` is: a name without a slash is looked up
/// once in Drov's PATH, as the shell does, so the start runs one execve.
/// Relative PATH entries count from the child's working directory. Returns
/// the path to start, or fails with ENOENT (EACCES when only files that may
/// not be run were found).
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

/// Appends what a readable pipe holds; closes it at its end or on an error.
void ReadChunk(Fd& pipe, std::string& into) {
  std::array<char, 65536> buffer;
  const ssize_t count = ::read(pipe.get(), buffer.data(), buffer.size());
  if (count > 0) {
    into.append(buffer.data(), static_cast<std::size_t>(count));
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    pipe.Reset();
  }
}

/// Child output is taken as UTF-8; an invalid sequence becomes U+FFFD, so
/// every later step can rely on valid text.
std::string AsText(std::string bytes) {
  if (common::IsValidUtf8(bytes)) return bytes;
  return common::SanitizeUtf8(bytes);
}

int PollTimeoutMs(Clock::time_point now, Clock::time_point until) {
  if (until <= now) return 0;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
  return left > 60'000 ? 60'000 : static_cast<int>(left);
}

Clock::time_point DeadlineAfter(Clock::time_point now, std::chrono::milliseconds timeout) {
  if (timeout >
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now)) {
    return Clock::time_point::max();
  }
  return now + timeout;
}

}  // namespace

Result<CommandOutput> ProcessCommandRunner::Run(const CommandInvocation& invocation,
                                                std::stop_token cancel) const {
  return RunWith(invocation, std::move(cancel), nullptr);
}

Result<CommandOutput> ProcessCommandRunner::RunAlongside(
    const CommandInvocation& invocation, std::stop_token cancel,
    const AlongsideWork& while_running) const {
  return RunWith(invocation, std::move(cancel), &while_running);
}

Result<CommandOutput> ProcessCommandRunner::RunWith(
    const CommandInvocation& invocation, std::stop_token cancel,
    const AlongsideWork* while_running) const {
  if (invocation.executable.empty()) {
    return Result<CommandOutput>::Fail(
        Error(kStartFailedCode, "Cannot start a process because no program name was given."));
  }
  const bool buffered = invocation.mode == ToolRunMode::Buffered;
  const Clock::time_point deadline = DeadlineAfter(Clock::now(), invocation.timeout);

  Pipe out;
  Pipe err;
  Pipe cancel_signal;  // written by the stop callback
  for (Pipe* pipe : {&out, &err, &cancel_signal}) {
    if ((pipe == &out || pipe == &err) && !buffered) continue;
    if (int error = pipe->Open()) {
      return Result<CommandOutput>::Fail(Error(kStartFailedCode, StartFailure(invocation, error)));
    }
  }

  const bool hand_over_terminal = !buffered && TerminalHandover::Applies();

  std::vector<std::string> argv_texts;
  std::string program;
  if (invocation.run_through_shell) {
    program = ShellInterpreter();
    argv_texts = {program, "-c", invocation.original_command};
  } else {
    int resolve_error = 0;
    std::optional<std::string> resolved =
        ResolveProgram(invocation.executable, invocation.working_directory, &resolve_error);
    if (!resolved) {
      return Result<CommandOutput>::Fail(
          Error(kStartFailedCode, StartFailure(invocation, resolve_error)));
    }
    program = std::move(*resolved);
    argv_texts.reserve(invocation.arguments.size() + 1);
    argv_texts.push_back(invocation.executable);
    argv_texts.insert(argv_texts.end(), invocation.arguments.begin(), invocation.arguments.end());
  }
  std::vector<std::string> env_texts = BuildEnvironment(invocation.env_overrides);
  std::vector<char*> argv = PointersTo(argv_texts);
  std::vector<char*> envp = PointersTo(env_texts);

  ChildSetup setup;
  setup.program = program.c_str();
  setup.argv = argv.data();
  setup.envp = envp.data();
  if (buffered) {
    setup.stdout_fd = out.write.get();
    setup.stderr_fd = err.write.get();
  }
  if (invocation.working_directory) setup.working_directory = invocation.working_directory->c_str();
  setup.take_terminal = hand_over_terminal;
  // Before the child exists: a signal from here on must reach its tree.
  const int stop_signal_fd = common::BeforePollingWait();
  pid_t pid = -1;
  const int spawn_error = StartChild(setup, &pid);
  // The child holds its own copies of the write ends; ours must go so that
  // the reads see the end of the streams.
  out.write.Reset();
  err.write.Reset();
  if (spawn_error != 0) {
    return Result<CommandOutput>::Fail(
        Error(kStartFailedCode, StartFailure(invocation, spawn_error)));
  }
  const Clock::time_point started = Clock::now();

  TerminalHandover terminal;
  if (hand_over_terminal) terminal.HandTo(pid, /*child_took_it=*/true);

  int watch_error = 0;
  std::unique_ptr<ExitWatch> exit_watch = ExitWatch::Start(pid, &watch_error);
  if (!exit_watch) {
    KillTree(pid);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return Result<CommandOutput>::Fail(Error(kStartFailedCode, StartFailure(invocation, watch_error)));
  }
  std::stop_callback on_cancel(cancel, [fd = cancel_signal.write.get()] { WriteWakeByte(fd); });
  // After the callback is in place: a stop during the caller's work still
  // ends the run as cancelled.
  if (while_running != nullptr) {
    (*while_running)([fd = exit_watch->fd()] {
      pollfd exit{fd, POLLIN, 0};
      return ::poll(&exit, 1, 0) == 0;
    });
  }

  Outcome outcome = Outcome::kRunning;
  // A time-out or cancellation first sends SIGTERM and SIGKILL only at
  // kill_at, unless the tree is gone before.
  Clock::time_point kill_at = Clock::time_point::max();
  bool killed = false;
  auto stop_tree = [&] {
    SignalTree(pid, SIGTERM);
    kill_at = Clock::now() + kTerminateGrace;
  };
  bool child_gone = false;
  Clock::time_point drain_until = Clock::time_point::max();
  Clock::time_point ended = started;
  std::string stdout_text;
  std::string stderr_text;

  while (true) {
    const Clock::time_point now = Clock::now();
    if (child_gone && (!out.read.IsOpen() && !err.read.IsOpen())) break;
    if (child_gone && now >= drain_until) break;
    if (outcome != Outcome::kRunning && !killed && now >= kill_at) {
      KillTree(pid);
      killed = true;
    }
    if (killed && outcome == Outcome::kCancelled) break;
    if (killed && outcome == Outcome::kTimedOut && !buffered) break;

    std::vector<pollfd> fds;
    Fd* pipe_of_slot[2] = {nullptr, nullptr};
    std::string* text_of_slot[2] = {nullptr, nullptr};
    if (out.read.IsOpen()) {
      pipe_of_slot[fds.size()] = &out.read;
      text_of_slot[fds.size()] = &stdout_text;
      fds.push_back({out.read.get(), POLLIN, 0});
    }
    if (err.read.IsOpen()) {
      pipe_of_slot[fds.size()] = &err.read;
      text_of_slot[fds.size()] = &stderr_text;
      fds.push_back({err.read.get(), POLLIN, 0});
    }
    const std::size_t pipe_slots = fds.size();
    std::size_t exit_slot = fds.size();
    if (!child_gone) fds.push_back({exit_watch->fd(), POLLIN, 0});
    std::size_t cancel_slot = fds.size();
    if (outcome == Outcome::kRunning) fds.push_back({cancel_signal.read.get(), POLLIN, 0});
    std::size_t stop_signal_slot = fds.size();
    if (outcome == Outcome::kRunning && stop_signal_fd >= 0) {
      fds.push_back({stop_signal_fd, POLLIN, 0});
    }

    int wait_ms = -1;
    if (outcome == Outcome::kRunning) {
      wait_ms = PollTimeoutMs(now, deadline);
    } else if (child_gone || !killed) {
      wait_ms = PollTimeoutMs(now, std::min(child_gone ? drain_until : Clock::time_point::max(),
                                            killed ? Clock::time_point::max() : kill_at));
    }
    const int ready = ::poll(fds.data(), fds.size(), wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      if (outcome == Outcome::kRunning && Clock::now() >= deadline) {
        outcome = Outcome::kTimedOut;
        stop_tree();
        ended = Clock::now();
      }
      continue;
    }
    for (std::size_t slot = 0; slot < pipe_slots; ++slot) {
      if (fds[slot].revents != 0) ReadChunk(*pipe_of_slot[slot], *text_of_slot[slot]);
    }
    if (!child_gone && exit_slot < fds.size() && fds[exit_slot].revents != 0) {
      child_gone = true;
      if (outcome == Outcome::kRunning) outcome = Outcome::kExited;
      ended = Clock::now();
      drain_until = ended + drain_limit_;
      continue;
    }
    if (stop_signal_slot < fds.size() && fds[stop_signal_slot].revents != 0) {
      // Triggers the token, whose callback wakes the cancel slot.
      common::TakeStopSignal();
    }
    if (outcome == Outcome::kRunning && cancel_slot < fds.size() && fds[cancel_slot].revents != 0) {
      // A time-out that is due when the caller cancels counts as the time-out.
      outcome = Clock::now() >= deadline ? Outcome::kTimedOut : Outcome::kCancelled;
      stop_tree();
      ended = Clock::now();
    }
  }
  if (buffered && outcome != Outcome::kCancelled) ended = Clock::now();
  // What of the tree outlived its grace, or ignored SIGTERM and let go of our
  // pipes, goes now; the unreaped child still holds the group's id.
  if (outcome != Outcome::kRunning && outcome != Outcome::kExited && !killed) KillTree(pid);

  const int status = exit_watch->Reap(/*kill_first=*/!child_gone);

  const auto duration = std::chrono::duration_cast<std::chrono::nanoseconds>(ended - started);
  switch (outcome) {
    case Outcome::kCancelled:
      return Result<CommandOutput>::Fail(Error(kCancelledCode, kCancelledMessage));
    case Outcome::kTimedOut:
      return Result<CommandOutput>::Ok(CommandOutput::CreateTimedOut(
          duration, AsText(std::move(stdout_text)), AsText(std::move(stderr_text))));
    default:
      return Result<CommandOutput>::Ok(CommandOutput::Captured(AsText(std::move(stdout_text)),
                                                               AsText(std::move(stderr_text)),
                                                               ExitCodeOf(status), duration));
  }
}

}  // namespace drov::infrastructure::runner

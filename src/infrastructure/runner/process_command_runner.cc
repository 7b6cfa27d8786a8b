#include "infrastructure/runner/process_command_runner.h"

#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/cancellation.h"
#include "infrastructure/runner/child_spawn.h"
#include "infrastructure/runner/pipe.h"
#include "infrastructure/runner/process_tree.h"
#include "infrastructure/runner/run_loop.h"
#include "infrastructure/runner/terminal_handover.h"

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

std::string StartFailure(const CommandInvocation& invocation, int error) {
  std::string message = "Cannot start '" + invocation.executable + "'";
  if (invocation.working_directory) message += " in '" + *invocation.working_directory + "'";
  return message + ": " + std::error_code(error, std::generic_category()).message() + ".";
}

Result<CommandOutput> StartFailed(const CommandInvocation& invocation, int error) {
  return Result<CommandOutput>::Fail(Error(kStartFailedCode, StartFailure(invocation, error)));
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

Clock::time_point DeadlineAfter(Clock::time_point now, std::chrono::milliseconds timeout) {
  if (timeout >
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now)) {
    return Clock::time_point::max();
  }
  return now + timeout;
}

/// What a run's loop saw, as the caller's result.
Result<CommandOutput> OutputOf(RunLoop& loop, int status) {
  const auto duration =
      std::chrono::duration_cast<std::chrono::nanoseconds>(loop.ended() - loop.started());
  switch (loop.outcome()) {
    case Outcome::kCancelled:
      return Result<CommandOutput>::Fail(Error(kCancelledCode, kCancelledMessage));
    default:
      break;
  }
  // The bytes as the child wrote them: a file's content that is not UTF-8
  // (Latin-1, binary) comes back unchanged; what reads it as text copes with
  // invalid sequences itself.
  CommandOutput output =
      loop.outcome() == Outcome::kTimedOut
          ? CommandOutput::CreateTimedOut(duration, std::move(loop.stdout_text()),
                                          std::move(loop.stderr_text()))
          : CommandOutput::Captured(std::move(loop.stdout_text()), std::move(loop.stderr_text()),
                                    ExitCodeOf(status), duration);
  return Result<CommandOutput>::Ok(std::move(output));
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
  const bool joined = buffered && invocation.joins_streams;
  for (Pipe* pipe : {&out, &err, &cancel_signal}) {
    if ((pipe == &out || pipe == &err) && !buffered) continue;
    if (pipe == &err && joined) continue;
    if (int error = pipe->Open()) return StartFailed(invocation, error);
  }

  // A buffered child that reads Drov's input from a terminal gets the
  // terminal too: in a process group of its own it would otherwise be
  // stopped on its first read (SIGTTIN) until the time-out.
  const bool empty_input = buffered && !invocation.reads_drov_input;
  const bool hand_over_terminal = !empty_input && TerminalHandover::Applies();

  int resolve_error = 0;
  std::optional<ProgramCall> call = ResolveProgramCall(invocation, &resolve_error);
  if (!call) return StartFailed(invocation, resolve_error);
  std::vector<std::string> env_texts = BuildEnvironment(invocation.env_overrides);
  std::vector<char*> argv = PointersTo(call->arguments);
  std::vector<char*> envp = PointersTo(env_texts);

  ChildSetup setup;
  setup.program = call->program.c_str();
  setup.argv = argv.data();
  setup.envp = envp.data();
  if (buffered) {
    setup.stdout_fd = out.write.get();
    setup.stderr_fd = joined ? out.write.get() : err.write.get();
  }
  setup.empty_input = empty_input;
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
  if (spawn_error != 0) return StartFailed(invocation, spawn_error);
  const Clock::time_point started = Clock::now();

  TerminalHandover terminal;
  if (hand_over_terminal) terminal.HandTo(pid, /*child_took_it=*/true);

  int watch_error = 0;
  std::unique_ptr<ExitWatch> exit_watch = ExitWatch::Start(pid, &watch_error);
  if (!exit_watch) {
    KillTree(pid);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return StartFailed(invocation, watch_error);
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

  RunLoop loop({.pid = pid,
                .buffered = buffered,
                .started = started,
                .deadline = deadline,
                .drain_limit = drain_limit_,
                .stdout_pipe = &out.read,
                .stderr_pipe = &err.read,
                .exit_fd = exit_watch->fd(),
                .cancel_fd = cancel_signal.read.get(),
                .stop_signal_fd = stop_signal_fd});
  loop.Run();
  const int status = exit_watch->Reap(/*kill_first=*/!loop.child_gone());
  return OutputOf(loop, status);
}

}  // namespace drov::infrastructure::runner

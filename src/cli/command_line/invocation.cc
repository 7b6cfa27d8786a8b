#include "cli/command_line/invocation.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/signalfd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>

#include "cli/command_line/help.h"
#include "cli/command_line/parser.h"
#include "common/cancellation.h"
#include "common/diagnostic_redaction.h"
#include "common/once.h"

namespace drov::cli {
namespace {

void WriteText(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

/// Turns SIGINT, SIGTERM and SIGHUP (the terminal went away) into a stop
/// request instead of ending the process, so the running action can kill its
/// child, finish and keep its exit code. Installed only when an action asks
/// for its token.
class SignalInvocationContext : public InvocationContext {
 public:
  ~SignalInvocationContext() override {
    if (waiting_context_ == this) {
      common::SetBeforeBlockingWait(nullptr);
      common::SetPollingWait(nullptr, nullptr);
      waiting_context_ = nullptr;
    }
    if (signal_fd_ >= 0) ::close(signal_fd_);
  }

  std::stop_token StopToken() override {
    common::CallOnce(installed_, [this] { Install(); });
    return source_.get_token();
  }

  // Starting the watcher thread costs a short action (a hook call, a short
  // wrapped command) a good part of its own time, so nothing listens until
  // the first wait, where a signal must be able to end it; while the action
  // only computes, a signal ends the process, which holds nothing that must
  // be undone. A wait that polls (a child's output) hears the signals
  // through a descriptor instead, so a run needs no thread at all.
  std::stop_token StopTokenFromFirstWait() override {
    waiting_context_ = this;
    common::SetBeforeBlockingWait(&InstallForWaitingContext);
    common::SetPollingWait(&PrepareForWaitingContext, &TakeForWaitingContext);
    return source_.get_token();
  }

 private:
  static void InstallForWaitingContext() {
    SignalInvocationContext* context = waiting_context_;
    if (context != nullptr) common::CallOnce(context->installed_, [context] { context->Install(); });
  }

  static int PrepareForWaitingContext() {
    SignalInvocationContext* context = waiting_context_;
    if (context == nullptr) return -1;
    common::CallOnce(context->signal_fd_made_, [context] { context->MakeSignalFd(); });
    // Once the watcher runs it takes the signals itself.
    return context->watcher_started_.load(std::memory_order_acquire) ? -1 : context->signal_fd_;
  }

  static void TakeForWaitingContext() {
    SignalInvocationContext* context = waiting_context_;
    if (context != nullptr) context->TakeSignal();
  }

  static sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
  }

  // Blocked first, so a signal from here on waits as pending until the
  // descriptor (or a watcher started later) takes it. Children reset the
  // mask. Without signalfd the wait falls back to the watcher.
  void MakeSignalFd() {
#if defined(__linux__)
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal_fd_ = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
#endif
  }

  void TakeSignal() {
#if defined(__linux__)
    signalfd_siginfo info;
    ssize_t count = 0;
    while ((count = ::read(signal_fd_, &info, sizeof info)) < 0 && errno == EINTR) {
    }
    if (count == static_cast<ssize_t>(sizeof info)) source_.request_stop();
#endif
  }

  static inline SignalInvocationContext* waiting_context_ = nullptr;

  void Install() {
    const sigset_t signals = StopSignals();
    // Blocked here before the watcher exists, so every later thread inherits
    // the mask and only the watcher receives them. Children reset the mask.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    StartWatcher(new Watch{signals, source_});
    watcher_started_.store(true, std::memory_order_release);
  }

  /// What the watcher thread needs; it lives as long as the process.
  struct Watch {
    sigset_t signals;
    std::stop_source source;

    static void* Run(void* argument) {
      Watch* watch = static_cast<Watch*>(argument);
      for (;;) {
        int received = 0;
        if (sigwait(&watch->signals, &received) == 0) watch->source.request_stop();
      }
      return nullptr;
    }
  };

  // The watcher starts on the processor this thread runs on: once a thread
  // of the process has run on another processor, every later change to the
  // address space, and the exit, must interrupt that processor too, which
  // on a virtual machine costs a short run more than the watcher's own work.
  // Where that placement is refused, it starts wherever the system puts it.
  static void StartWatcher(Watch* watch) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int error = EINVAL;
    if (const int cpu = sched_getcpu(); cpu >= 0) {
      cpu_set_t here;
      CPU_ZERO(&here);
      CPU_SET(cpu, &here);
      if (pthread_attr_setaffinity_np(&attributes, sizeof(here), &here) == 0) {
        error = pthread_create(&thread, &attributes, &Watch::Run, watch);
      }
    }
    if (error != 0) {
      pthread_attr_destroy(&attributes);
      pthread_attr_init(&attributes);
      pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
      error = pthread_create(&thread, &attributes, &Watch::Run, watch);
    }
    pthread_attr_destroy(&attributes);
    if (error != 0) {
      delete watch;
      throw std::system_error(error, std::generic_category(), "cannot start the signal watcher");
    }
  }

  common::OnceFlag installed_;
  std::atomic<bool> watcher_started_{false};
  common::OnceFlag signal_fd_made_;
  int signal_fd_ = -1;
  std::stop_source source_;
};

}  // namespace

int Invoke(const Command& root, const std::vector<std::string>& tokens, const std::string& version) {
  ParseOutcome outcome = Parse(root, tokens);
  // `drov code outline --help` names no command: that is the error, not a
  // request for the group's help.
  if (outcome.help_requested && !outcome.unrecognized) {
    WriteText(stdout, RenderHelp(outcome.path));
    return 0;
  }
  if (outcome.version_requested && !outcome.has_errors) {
    WriteText(stdout, version + "\n");
    return 0;
  }
  // A usage error leaves standard output empty: a script that captures it
  // must never take help text for the command's answer.
  if (outcome.has_errors) {
    std::string errors;
    for (const auto& line : outcome.error_lines) errors += line + "\n";
    // A mistyped word: the error and its suggestion stay in view, with a
    // pointer to the help rather than all of it.
    if (outcome.unrecognized) {
      std::string command;
      for (const Command* c : outcome.path) command += (command.empty() ? "" : " ") + c->name();
      WriteText(stderr, errors + "Run '" + command + " --help' for usage.\n");
    } else {
      WriteText(stderr, errors + RenderHelp(outcome.path));
    }
    return 1;
  }
  const Command& command = outcome.command();
  if (!command.action()) {
    WriteText(stderr, RenderHelp(outcome.path));
    return 1;
  }
  SignalInvocationContext context;
  try {
    int code = command.action()(outcome.result, context);
    std::fflush(stdout);
    return code;
  } catch (const common::OperationCanceledError&) {
    std::fflush(stdout);
    return 1;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    WriteText(stderr, "Unhandled exception: " + common::RedactDiagnostic(e.what()) + "\n");
    return 1;
  }
}

}  // namespace drov::cli

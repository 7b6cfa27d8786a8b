#include "cli/command_line/invocation.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>

#include "cli/command_line/help.h"
#include "cli/command_line/parser.h"
#include "common/cancellation.h"
#include "common/diagnostic_redaction.h"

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
      waiting_context_ = nullptr;
    }
  }

  std::stop_token StopToken() override {
    std::call_once(installed_, [this] { Install(); });
    return source_.get_token();
  }

  // Starting the watcher thread costs a short action (a hook call) a good
  // part of its own time, so it waits for the first wait, where a signal
  // must be able to end it; while the action only computes, a signal ends
  // the process, which holds nothing that must be undone.
  std::stop_token StopTokenFromFirstWait() override {
    waiting_context_ = this;
    common::SetBeforeBlockingWait(&InstallForWaitingContext);
    return source_.get_token();
  }

 private:
  static void InstallForWaitingContext() {
    SignalInvocationContext* context = waiting_context_;
    if (context != nullptr) std::call_once(context->installed_, [context] { context->Install(); });
  }

  static inline SignalInvocationContext* waiting_context_ = nullptr;

  void Install() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // Blocked here before the watcher exists, so every later thread inherits
    // the mask and only the watcher receives them. Children reset the mask.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    StartWatcher(new Watch{signals, source_});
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

  std::once_flag installed_;
  std::stop_source source_;
};

}  // namespace

int Invoke(const Command& root, const std::vector<std::string>& tokens, const std::string& version) {
  ParseOutcome outcome = Parse(root, tokens);
  if (outcome.help_requested) {
    WriteText(stdout, RenderHelp(outcome.path));
    return 0;
  }
  if (outcome.version_requested && !outcome.has_errors) {
    WriteText(stdout, version + "\n");
    return 0;
  }
  if (outcome.has_errors) {
    std::string errors;
    for (const auto& line : outcome.error_lines) errors += line + "\n";
    WriteText(stderr, errors);
    WriteText(outcome.command().stdout_for_replies_only() ? stderr : stdout, RenderHelp(outcome.path));
    return 1;
  }
  const Command& command = outcome.command();
  if (!command.action()) {
    WriteText(stdout, RenderHelp(outcome.path));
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

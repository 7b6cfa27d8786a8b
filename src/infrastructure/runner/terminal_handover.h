#ifndef DROV_INFRASTRUCTURE_RUNNER_TERMINAL_HANDOVER_H_
#define DROV_INFRASTRUCTURE_RUNNER_TERMINAL_HANDOVER_H_

#include <sys/types.h>

namespace drov::infrastructure::runner {

/// Hands the terminal on standard input to a passthrough child's group when
/// Drov is that terminal's foreground process, and takes it back when the run
/// ends.
class TerminalHandover {
 public:
  TerminalHandover() = default;
  TerminalHandover(const TerminalHandover&) = delete;
  TerminalHandover& operator=(const TerminalHandover&) = delete;

  /// True when standard input is a terminal whose foreground group is Drov's.
  static bool Applies();

  void HandTo(pid_t child_group, bool child_took_it);

  /// Drov is a background process at this point; a tcsetpgrp from the
  /// background raises SIGTTOU unless the calling thread blocks it.
  ~TerminalHandover();

 private:
  bool active_ = false;
};

}  // namespace drov::infrastructure::runner

#endif  // DROV_INFRASTRUCTURE_RUNNER_TERMINAL_HANDOVER_H_

#include "infrastructure/runner/terminal_handover.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace drov::infrastructure::runner {

bool TerminalHandover::Applies() {
  return ::isatty(STDIN_FILENO) == 1 && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
}

void TerminalHandover::HandTo(pid_t child_group, bool child_took_it) {
  active_ = true;
  if (child_took_it) return;
  ::tcsetpgrp(STDIN_FILENO, child_group);
  // The child may have read the terminal before it was its own and been
  // stopped for that; let it go on.
  ::kill(-child_group, SIGCONT);
}

TerminalHandover::~TerminalHandover() {
  if (!active_) return;
  sigset_t block;
  sigset_t previous;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &block, &previous);
  ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace drov::infrastructure::runner

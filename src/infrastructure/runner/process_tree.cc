/*
 * Signals a child's process group and turns the child's exit into a descriptor to poll, leaving
 * the zombie for Reap so that its ids stay valid for a last kill.
 */
#include "infrastructure/runner/process_tree.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace drov::infrastructure::runner {

void SignalTree(pid_t pid, int signal) {
  ::kill(-pid, signal);
  ::kill(pid, signal);
}

void KillTree(pid_t pid) { SignalTree(pid, SIGKILL); }

ExitWatch::~ExitWatch() {
  if (!reaped_) Reap(/*kill_first=*/true);
}

std::unique_ptr<ExitWatch> ExitWatch::Start(pid_t pid, int* error) {
  std::unique_ptr<ExitWatch> watch(new ExitWatch(pid));
#if defined(__linux__) && defined(SYS_pidfd_open)
  watch->process_fd_.Reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (watch->process_fd_.IsOpen()) return watch;
#endif
  // Also the way on when pidfd_open fails at run time.
  if ((*error = watch->signal_.Open()) != 0) {
    watch->reaped_ = true;  // the caller reaps after its own kill
    return nullptr;
  }
  watch->thread_ = std::thread([pid, fd = watch->signal_.write.get()] {
    siginfo_t info{};
    // WNOWAIT leaves the status for the waitpid in Reap.
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    WriteWakeByte(fd);
  });
  return watch;
}

int ExitWatch::Reap(bool kill_first) {
  reaped_ = true;
  // The kill comes before the join, since the thread ends only once the child has exited.
  if (kill_first) KillTree(pid_);
  if (thread_.joinable()) thread_.join();
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace drov::infrastructure::runner

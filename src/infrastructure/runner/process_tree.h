#ifndef DROV_INFRASTRUCTURE_RUNNER_PROCESS_TREE_H_
#define DROV_INFRASTRUCTURE_RUNNER_PROCESS_TREE_H_

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <thread>

#include "infrastructure/runner/pipe.h"

namespace drov::infrastructure::runner {

/// How long a tree that was asked to end (SIGTERM) has before SIGKILL: a
/// Drov inside it (a rewritten line) uses this time to end its own child,
/// which runs in a process group of its own that our signals cannot reach.
inline constexpr std::chrono::milliseconds kTerminateGrace{500};

/// Sends `signal` to the child's process group and to the child itself (in
/// case it left the group). Failures, such as a group that is already gone,
/// are ignored.
void SignalTree(pid_t pid, int signal);

void KillTree(pid_t pid);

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
  ~ExitWatch();

  /// Starts watching; fails with the errno of a pipe that cannot be opened.
  static std::unique_ptr<ExitWatch> Start(pid_t pid, int* error);

  /// Readable once the child has exited.
  int fd() const { return process_fd_.IsOpen() ? process_fd_.get() : signal_.read.get(); }

  /// Kills the tree when asked, waits for the exit and reaps the child;
  /// returns its wait status.
  int Reap(bool kill_first);

 private:
  explicit ExitWatch(pid_t pid) : pid_(pid) {}

  pid_t pid_;
  bool reaped_ = false;
  common::FileDescriptor process_fd_;
  Pipe signal_;  // the thread's wake-up, without a process descriptor
  std::thread thread_;
};

}  // namespace drov::infrastructure::runner

#endif  // DROV_INFRASTRUCTURE_RUNNER_PROCESS_TREE_H_

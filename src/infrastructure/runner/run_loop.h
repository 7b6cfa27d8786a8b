#ifndef DROV_INFRASTRUCTURE_RUNNER_RUN_LOOP_H_
#define DROV_INFRASTRUCTURE_RUNNER_RUN_LOOP_H_

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "infrastructure/runner/pipe.h"

namespace drov::infrastructure::runner {

/// How a run ended: still running only before the loop has ended.
enum class Outcome { kRunning, kExited, kTimedOut, kCancelled };

/// Follows one started child until its run is over: reads its output pipes
/// while it runs, ends its tree at the deadline or on a cancellation (SIGTERM,
/// SIGKILL after the grace unless the tree is gone before), turns a stop
/// signal into a cancellation, and once the child has exited reads what is
/// left in the pipes for at most the drain limit. The child is never reaped
/// here (see ExitWatch).
class RunLoop {
 public:
  using Clock = std::chrono::steady_clock;

  /// The child and the descriptors the loop waits on; all outlive the loop.
  struct Setup {
    pid_t pid = -1;
    bool buffered = false;
    Clock::time_point started;
    Clock::time_point deadline;
    std::chrono::milliseconds drain_limit{0};
    // The read ends; a closed one (passthrough) is skipped.
    common::FileDescriptor* stdout_pipe = nullptr;
    common::FileDescriptor* stderr_pipe = nullptr;
    int exit_fd = -1;         // readable once the child has exited
    int cancel_fd = -1;       // readable once the caller cancelled
    int stop_signal_fd = -1;  // readable on SIGINT, SIGTERM or SIGHUP; -1 without
  };

  explicit RunLoop(const Setup& setup) : setup_(setup), ended_(setup.started) {}

  /// Runs until the run is over; the tree is then gone or killed.
  void Run();

  Outcome outcome() const { return outcome_; }
  Clock::time_point started() const { return setup_.started; }
  /// Whether the child's exit was seen (else the caller kills before reaping).
  bool child_gone() const { return child_gone_; }
  /// When the run ended: the exit, the time-out or the cancellation; for a
  /// buffered run that was not cancelled, when its output was read.
  Clock::time_point ended() const { return ended_; }
  std::string& stdout_text() { return stdout_text_; }
  std::string& stderr_text() { return stderr_text_; }

 private:
  /// The slots of one poll call; a slot past the end is not polled.
  struct Waits {
    std::vector<pollfd> fds;
    common::FileDescriptor* pipe_of_slot[2] = {nullptr, nullptr};
    std::string* text_of_slot[2] = {nullptr, nullptr};
    std::size_t pipe_slots = 0;
    std::size_t exit_slot = 0;
    std::size_t cancel_slot = 0;
    std::size_t stop_signal_slot = 0;

    bool Ready(std::size_t slot) const { return slot < fds.size() && fds[slot].revents != 0; }
  };

  /// Sends the SIGKILL that is due; true when the loop is over.
  bool Over(Clock::time_point now);
  Waits NextWaits();
  int WaitMs(Clock::time_point now) const;
  /// Asks the tree to end, once the run timed out or was cancelled.
  void StopTree(Outcome why);

  Setup setup_;
  Outcome outcome_ = Outcome::kRunning;
  // A time-out or cancellation first sends SIGTERM and SIGKILL only at
  // kill_at_, unless the tree is gone before.
  Clock::time_point kill_at_ = Clock::time_point::max();
  bool killed_ = false;
  bool child_gone_ = false;
  Clock::time_point drain_until_ = Clock::time_point::max();
  Clock::time_point ended_;
  std::string stdout_text_;
  std::string stderr_text_;
};

}  // namespace drov::infrastructure::runner

#endif  // DROV_INFRASTRUCTURE_RUNNER_RUN_LOOP_H_

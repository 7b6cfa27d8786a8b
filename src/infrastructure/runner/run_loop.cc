/*
 * Polls a child's output, its exit, a cancellation and a stop signal in one loop, and ends the
 * tree on a time-out or a cancellation. A round starts with Over, which also sends the SIGKILL
 * once the grace has passed; NextWaits then rebuilds the poll set and WaitMs picks how long to
 * sleep. The outcome leaves kRunning at most once, and later events do not change it. Run does not
 * reap the child, so its ids stay valid for signals.
 */
#include "infrastructure/runner/run_loop.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "common/cancellation.h"
#include "infrastructure/runner/process_tree.h"

namespace drov::infrastructure::runner {

namespace {

using Clock = RunLoop::Clock;

/// Appends what a readable pipe holds; closes it at its end or on an error.
void ReadChunk(common::FileDescriptor& pipe, std::string& into) {
  std::array<char, 65536> buffer;
  const ssize_t count = ::read(pipe.get(), buffer.data(), buffer.size());
  if (count > 0) {
    // EINTR and EAGAIN leave the pipe open for another round.
    into.append(buffer.data(), static_cast<std::size_t>(count));
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    pipe.Reset();
  }
}

int PollTimeoutMs(Clock::time_point now, Clock::time_point until) {
  if (until <= now) return 0;
  // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning on zero; the cap keeps a far
  // deadline within an int.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
  return left > 60'000 ? 60'000 : static_cast<int>(left);
}

}  // namespace

void RunLoop::Run() {
  while (true) {
    const Clock::time_point now = Clock::now();
    if (Over(now)) break;
    Waits waits = NextWaits();
    const int ready = ::poll(waits.fds.data(), waits.fds.size(), WaitMs(now));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      // The 60-second cap can also end the poll, so the deadline is checked again.
      if (outcome_ == Outcome::kRunning && Clock::now() >= setup_.deadline) {
        StopTree(Outcome::kTimedOut);
      }
      continue;
    }
    for (std::size_t slot = 0; slot < waits.pipe_slots; ++slot) {
      if (waits.Ready(slot)) ReadChunk(*waits.pipe_of_slot[slot], *waits.text_of_slot[slot]);
    }
    if (!child_gone_ && waits.Ready(waits.exit_slot)) {
      child_gone_ = true;
      if (outcome_ == Outcome::kRunning) outcome_ = Outcome::kExited;
      ended_ = Clock::now();
      drain_until_ = ended_ + setup_.drain_limit;
      // Skips the cancel check: a run whose exit and cancellation arrive together counts as
      // exited.
      continue;
    }
    if (waits.Ready(waits.stop_signal_slot)) {
      // Triggers the token, whose callback wakes the cancel slot.
      common::TakeStopSignal();
    }
    if (outcome_ == Outcome::kRunning && waits.Ready(waits.cancel_slot)) {
      // A time-out that is due when the caller cancels counts as the time-out.
      StopTree(Clock::now() >= setup_.deadline ? Outcome::kTimedOut : Outcome::kCancelled);
    }
  }
  if (setup_.buffered && outcome_ != Outcome::kCancelled) ended_ = Clock::now();
  // What of the tree outlived its grace, or ignored SIGTERM and let go of our
  // pipes, goes now; the unreaped child still holds the group's id.
  if (outcome_ != Outcome::kRunning && outcome_ != Outcome::kExited && !killed_) {
    KillTree(setup_.pid);
  }
}

bool RunLoop::Over(Clock::time_point now) {
  if (child_gone_ && !setup_.stdout_pipe->IsOpen() && !setup_.stderr_pipe->IsOpen()) return true;
  if (child_gone_ && now >= drain_until_) return true;
  if (outcome_ != Outcome::kRunning && !killed_ && now >= kill_at_) {
    KillTree(setup_.pid);
    killed_ = true;
  }
  // A cancelled run drops its output, so it need not wait for the exit; a buffered time-out reads
  // on.
  if (killed_ && outcome_ == Outcome::kCancelled) return true;
  return killed_ && outcome_ == Outcome::kTimedOut && !setup_.buffered;
}

RunLoop::Waits RunLoop::NextWaits() {
  Waits waits;
  for (auto [pipe, text] : {std::pair{setup_.stdout_pipe, &stdout_text_},
                            std::pair{setup_.stderr_pipe, &stderr_text_}}) {
    if (!pipe->IsOpen()) continue;
    waits.pipe_of_slot[waits.fds.size()] = pipe;
    waits.text_of_slot[waits.fds.size()] = text;
    waits.fds.push_back({pipe->get(), POLLIN, 0});
  }
  waits.pipe_slots = waits.fds.size();
  // Slots follow what is pushed: with both pipes open the exit is slot 2 and the cancel slot 3,
  // with one pipe closed they are 1 and 2.
  waits.exit_slot = waits.fds.size();
  if (!child_gone_) waits.fds.push_back({setup_.exit_fd, POLLIN, 0});
  waits.cancel_slot = waits.fds.size();
  if (outcome_ == Outcome::kRunning) waits.fds.push_back({setup_.cancel_fd, POLLIN, 0});
  waits.stop_signal_slot = waits.fds.size();
  if (outcome_ == Outcome::kRunning && setup_.stop_signal_fd >= 0) {
    waits.fds.push_back({setup_.stop_signal_fd, POLLIN, 0});
  }
  return waits;
}

int RunLoop::WaitMs(Clock::time_point now) const {
  if (outcome_ == Outcome::kRunning) return PollTimeoutMs(now, setup_.deadline);
  if (child_gone_ || !killed_) {
    return PollTimeoutMs(now, std::min(child_gone_ ? drain_until_ : Clock::time_point::max(),
                                       killed_ ? Clock::time_point::max() : kill_at_));
  }
  // After SIGKILL the exit itself ends the wait, so no limit is needed.
  return -1;
}

void RunLoop::StopTree(Outcome why) {
  // Both callers check for kRunning first, so the grace period is never started anew.
  outcome_ = why;
  SignalTree(setup_.pid, SIGTERM);
  kill_at_ = Clock::now() + kTerminateGrace;
  ended_ = Clock::now();
}

}  // namespace drov::infrastructure::runner

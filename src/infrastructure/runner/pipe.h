#ifndef DROV_INFRASTRUCTURE_RUNNER_PIPE_H_
#define DROV_INFRASTRUCTURE_RUNNER_PIPE_H_

namespace drov::infrastructure::runner {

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
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

/// A pipe whose two ends are closed on exec, so that children started by
/// concurrent calls never inherit (and hold open) another call's pipe.
struct Pipe {
  Fd read;
  Fd write;

  /// Returns 0 or the errno of the failure.
  int Open();
};

/// Writes one byte to a pipe whose reader only waits to be woken.
void WriteWakeByte(int fd);

}  // namespace drov::infrastructure::runner

#endif  // DROV_INFRASTRUCTURE_RUNNER_PIPE_H_

/*
 * Opens close-on-exec pipes and writes wake-up bytes, trying again when a signal interrupts the
 * write.
 */
#include "infrastructure/runner/pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace drov::infrastructure::runner {

int Pipe::Open() {
  int fds[2];
#if defined(__linux__)
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
#else
  if (::pipe(fds) != 0) return errno;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
  // Reached only with both descriptors valid; a failed open leaves both ends as they were.
  read.Reset(fds[0]);
  write.Reset(fds[1]);
  return 0;
}

void WriteWakeByte(int fd) {
  const char byte = 1;
  while (::write(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace drov::infrastructure::runner

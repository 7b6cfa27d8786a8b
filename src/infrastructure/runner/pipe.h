#ifndef DROV_INFRASTRUCTURE_RUNNER_PIPE_H_
#define DROV_INFRASTRUCTURE_RUNNER_PIPE_H_

#include "common/file_descriptor.h"

namespace drov::infrastructure::runner {

/// A pipe whose two ends are closed on exec, so that children started by
/// concurrent calls never inherit (and hold open) another call's pipe.
struct Pipe {
  common::FileDescriptor read;
  common::FileDescriptor write;

  /// Returns 0 or the errno of the failure.
  int Open();
};

/// Writes one byte to a pipe whose reader only waits to be woken.
void WriteWakeByte(int fd);

}  // namespace drov::infrastructure::runner

#endif  // DROV_INFRASTRUCTURE_RUNNER_PIPE_H_

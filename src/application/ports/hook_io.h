#ifndef DROV_APPLICATION_PORTS_HOOK_IO_H_
#define DROV_APPLICATION_PORTS_HOOK_IO_H_

#include <optional>
#include <stop_token>

#include "domain/hooks/agent_hook_input.h"

namespace drov::application::ports {

/// Reads the hook payload an agent writes to standard input.
class IHookIo {
 public:
  virtual ~IHookIo() = default;

  /// The one JSON document on standard input (any JSON value), or none when
  /// it could not be read or parsed; the reader has then already written its
  /// diagnostic on standard error.
  virtual std::optional<domain::hooks::JsonPayload> ReadStdin(std::stop_token stop) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_HOOK_IO_H_

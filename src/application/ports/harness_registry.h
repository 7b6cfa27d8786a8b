#ifndef DROV_APPLICATION_PORTS_HARNESS_REGISTRY_H_
#define DROV_APPLICATION_PORTS_HARNESS_REGISTRY_H_

#include <string_view>
#include <vector>

#include "application/ports/agent_harness_adapter.h"

namespace drov::application::ports {

/// The agents Drov serves, in the order payloads are offered to them.
class IHarnessRegistry {
 public:
  virtual ~IHarnessRegistry() = default;

  /// Every adapter in registration order.
  virtual const std::vector<const IAgentHarnessAdapter*>& All() const = 0;
  /// The adapter whose key equals `key` ignoring letter case, or null.
  virtual const IAgentHarnessAdapter* Find(std::string_view key) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_HARNESS_REGISTRY_H_

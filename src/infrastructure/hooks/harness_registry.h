#ifndef DROV_INFRASTRUCTURE_HOOKS_HARNESS_REGISTRY_H_
#define DROV_INFRASTRUCTURE_HOOKS_HARNESS_REGISTRY_H_

#include <memory>
#include <string_view>
#include <vector>

#include "application/ports/harness_registry.h"

namespace drov::infrastructure::hooks {

/// Owns the agents' adapters in the order the composition root gives them,
/// which is the order payloads are offered to them. Keys must be distinct.
class HarnessRegistry : public application::ports::IHarnessRegistry {
 public:
  explicit HarnessRegistry(
      std::vector<std::unique_ptr<application::ports::IAgentHarnessAdapter>> adapters);

  const std::vector<const application::ports::IAgentHarnessAdapter*>& All() const override {
    return all_;
  }
  /// Keys are compared ordinally ignoring letter case.
  const application::ports::IAgentHarnessAdapter* Find(std::string_view key) const override;

 private:
  std::vector<std::unique_ptr<application::ports::IAgentHarnessAdapter>> owned_;
  std::vector<const application::ports::IAgentHarnessAdapter*> all_;
};

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_HARNESS_REGISTRY_H_

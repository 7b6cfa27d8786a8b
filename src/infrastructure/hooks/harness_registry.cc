#include "infrastructure/hooks/harness_registry.h"

#include <utility>

#include "common/text.h"

namespace drov::infrastructure::hooks {

using application::ports::IAgentHarnessAdapter;

HarnessRegistry::HarnessRegistry(std::vector<std::unique_ptr<IAgentHarnessAdapter>> adapters)
    : owned_(std::move(adapters)) {
  all_.reserve(owned_.size());
  for (const auto& adapter : owned_) all_.push_back(adapter.get());
}

const IAgentHarnessAdapter* HarnessRegistry::Find(std::string_view key) const {
  // Five entries: a scan costs less than building a map on every start.
  for (const IAgentHarnessAdapter* adapter : all_) {
    if (common::EqualsIgnoreCase(adapter->Key(), key)) return adapter;
  }
  return nullptr;
}

}  // namespace drov::infrastructure::hooks

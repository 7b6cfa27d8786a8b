#ifndef DROV_DOMAIN_HOOKS_HARNESS_CAPABILITY_H_
#define DROV_DOMAIN_HOOKS_HARNESS_CAPABILITY_H_

#include <cstdint>

namespace drov::domain::hooks {

/// What Drov can wire into an agent, as flags that combine with `|`.
enum class HarnessCapability : std::int32_t {
  None = 0,
  PreToolUse = 1,
  RulesFileSupport = 2,
  McpServer = 4,
};

constexpr HarnessCapability operator|(HarnessCapability a, HarnessCapability b) {
  return static_cast<HarnessCapability>(static_cast<std::int32_t>(a) |
                                        static_cast<std::int32_t>(b));
}

}  // namespace drov::domain::hooks

#endif  // DROV_DOMAIN_HOOKS_HARNESS_CAPABILITY_H_

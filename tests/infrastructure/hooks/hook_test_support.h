#ifndef DROV_TESTS_INFRASTRUCTURE_HOOKS_HOOK_TEST_SUPPORT_H_
#define DROV_TESTS_INFRASTRUCTURE_HOOKS_HOOK_TEST_SUPPORT_H_

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "domain/hooks/agent_hook_input.h"

namespace drov::testing {

/// A parsed payload as the hook reader hands it to the adapters.
inline domain::hooks::JsonPayload Payload(const std::string& json) {
  return std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::parse(json));
}

}  // namespace drov::testing

#endif  // DROV_TESTS_INFRASTRUCTURE_HOOKS_HOOK_TEST_SUPPORT_H_

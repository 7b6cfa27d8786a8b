#include "infrastructure/mcp/auth/secret_redaction_registry.h"

namespace drov::infrastructure::mcp::auth {

void SecretRedactionRegistry::Register(std::optional<std::string_view> value) {
  if (!value || value->empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  values_.emplace(*value);
}

std::string SecretRedactionRegistry::Redact(std::string_view text) const {
  std::string result(text);
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& value : values_) {
    std::string replaced;
    std::size_t from = 0;
    for (std::size_t at = result.find(value); at != std::string::npos; at = result.find(value, from)) {
      replaced.append(result, from, at - from);
      replaced.append(kMarker);
      from = at + value.size();
    }
    if (from == 0) continue;  // not present
    replaced.append(result, from, std::string::npos);
    result = std::move(replaced);
  }
  return result;
}

bool SecretRedactionRegistry::HoldsSecret(std::string_view text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& value : values_) {
    if (text.find(value) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace drov::infrastructure::mcp::auth

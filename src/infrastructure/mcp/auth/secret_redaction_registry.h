#ifndef DROV_INFRASTRUCTURE_MCP_AUTH_SECRET_REDACTION_REGISTRY_H_
#define DROV_INFRASTRUCTURE_MCP_AUTH_SECRET_REDACTION_REGISTRY_H_

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/diagnostic_redaction.h"

namespace drov::infrastructure::mcp::auth {

/// Every secret and token this process has used, so that each can be blotted
/// out of text before the text is recorded or shown. One per process; values
/// are only ever added. One plain lock guards the set for the whole of each
/// call, so registering and redacting may overlap freely.
class SecretRedactionRegistry : public common::ITextRedactor {
 public:
  static constexpr std::string_view kMarker = "[REDACTED]";

  /// Adds `value`; an absent or empty value changes nothing, a value
  /// registered before is kept once.
  void Register(std::optional<std::string_view> value);

  /// `text` with every occurrence of every registered value (exact,
  /// case-sensitive) replaced by "[REDACTED]". Longer values are replaced
  /// first, so a token that contains a shorter registered value still
  /// disappears whole.
  std::string Redact(std::string_view text) const override;
  bool HoldsSecret(std::string_view text) const override;

 private:
  struct LongerFirst {
    bool operator()(const std::string& a, const std::string& b) const {
      return a.size() != b.size() ? a.size() > b.size() : a < b;
    }
  };

  mutable std::mutex mutex_;
  std::set<std::string, LongerFirst> values_;
};

}  // namespace drov::infrastructure::mcp::auth

#endif  // DROV_INFRASTRUCTURE_MCP_AUTH_SECRET_REDACTION_REGISTRY_H_

#ifndef DROV_APPLICATION_SERVICES_MCP_CONFIG_VALIDATION_SERVICE_H_
#define DROV_APPLICATION_SERVICES_MCP_CONFIG_VALIDATION_SERVICE_H_

#include <vector>

#include "common/result.h"
#include "domain/mcp/mcp_config_error.h"
#include "domain/mcp/mcp_server_definition.h"

namespace drov::application::services {

/// The one structural check of server definitions, run before a list is
/// written and before the proxy uses a server. Looks at values only: it
/// resolves no secret and opens no file. Stateless.
class McpConfigValidationService {
 public:
  using Errors = std::vector<domain::mcp::McpConfigError>;

  /// Succeeds when no rule fires (an empty list included); otherwise fails
  /// with every problem found, in this order: all name problems; then each
  /// definition's transport, auth and time-out problems, definition by
  /// definition; then all TLS problems.
  common::Result<common::Unit, Errors> Validate(
      const std::vector<domain::mcp::McpServerDefinition>& definitions) const;

  /// A server name as a message may show it: every character a name may
  /// not hold (a control character, a line or paragraph separator, a
  /// bidirectional control) written as \u{XXXX}, and a byte that is no
  /// UTF-8 as \xNN, so a refused name cannot restyle the terminal or
  /// forge a line.
  static std::string ShownName(std::string_view name);
};

}  // namespace drov::application::services

#endif  // DROV_APPLICATION_SERVICES_MCP_CONFIG_VALIDATION_SERVICE_H_

#ifndef DROV_APPLICATION_SERVICES_COMMAND_REWRITE_SERVICE_H_
#define DROV_APPLICATION_SERVICES_COMMAND_REWRITE_SERVICE_H_

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "application/ports/command_rewrite.h"
#include "application/ports/config_loader.h"

namespace drov::application::services {

/// Reads the configuration afresh and asks the rewrite registry what a
/// command line becomes. With Drov disabled every line passes unchanged.
class CommandRewriteService {
 public:
  CommandRewriteService(const ports::IConfigLoader& config_loader,
                        const ports::ICommandRewriteRegistry& registry)
      : config_loader_(config_loader), registry_(registry) {}

  /// Raises only what loading the configuration raises (a broken file).
  /// With `timeout_ms`, every drov call of the rewritten line carries that
  /// time-out (an agent's own limit for the call). With `drov_program`,
  /// they start Drov by that word instead of "drov" (an agent whose shell
  /// may not find Drov on its search path). `scope` says where the line's
  /// path arguments may point for it to be wrapped.
  domain::rewrite::RewriteDecision Rewrite(std::string_view command_line, std::stop_token stop = {},
                                           std::optional<int> timeout_ms = std::nullopt,
                                           std::optional<std::string> drov_program = std::nullopt,
                                           domain::rewrite::PathScope scope = {}) const;

 private:
  const ports::IConfigLoader& config_loader_;
  const ports::ICommandRewriteRegistry& registry_;
};

}  // namespace drov::application::services

#endif  // DROV_APPLICATION_SERVICES_COMMAND_REWRITE_SERVICE_H_

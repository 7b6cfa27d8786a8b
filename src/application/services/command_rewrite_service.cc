#include "application/services/command_rewrite_service.h"

#include <utility>

namespace drov::application::services {

using domain::config::DrovConfig;
using domain::rewrite::RewriteContext;
using domain::rewrite::RewriteDecision;

RewriteDecision CommandRewriteService::Rewrite(std::string_view command_line, std::stop_token stop,
                                               std::optional<int> timeout_ms,
                                               std::optional<std::string> drov_program,
                                               domain::rewrite::PathScope scope) const {
  auto loaded = config_loader_.Load(stop);
  const DrovConfig& config = loaded.IsOk() ? loaded.Value() : DrovConfig::Default();
  RewriteContext context{!config.enabled, config.exclude_commands, config.generic_wrapper_enabled,
                         timeout_ms, std::move(drov_program), std::move(scope)};
  if (context.is_drov_disabled) return RewriteDecision::Passthrough();
  return registry_.Rewrite(command_line, context);
}

}  // namespace drov::application::services

#ifndef DROV_CLI_COMMANDS_DROV_CONFIG_JSON_H_
#define DROV_CLI_COMMANDS_DROV_CONFIG_JSON_H_

#include <string>

#include "domain/config/drov_config.h"

namespace drov::cli::commands {

/// The JSON form that `config show` prints: snake_case keys in the record's
/// member order, two-space indentation, the log level as its number and the
/// default safe escaping (non-ASCII and HTML-sensitive characters as \u
/// escapes). No trailing line break.
std::string RenderDrovConfigJson(const domain::config::DrovConfig& config);

}  // namespace drov::cli::commands

#endif  // DROV_CLI_COMMANDS_DROV_CONFIG_JSON_H_

#ifndef DROV_CLI_COMMANDS_PARSE_HEALTH_COMMAND_H_
#define DROV_CLI_COMMANDS_PARSE_HEALTH_COMMAND_H_

#include <functional>
#include <string>
#include <vector>

#include "application/services/parse_health_service.h"
#include "cli/command_line/command.h"

namespace drov::cli::commands {

/// The report as printed: the empty-state line, or a header, a rule and one
/// aligned line per row, every line ended by "\n".
std::string RenderParseHealthReport(const std::vector<application::services::ParseHealthRow>& rows);

/// `parse-health`: prints the parse tier distribution of recent runs and
/// exits 0 (also when nothing was recorded or storage is unavailable). The
/// service is asked for only when the command runs.
Command BuildParseHealthCommand(
    std::function<const application::services::ParseHealthService&()> service);

}  // namespace drov::cli::commands

#endif  // DROV_CLI_COMMANDS_PARSE_HEALTH_COMMAND_H_

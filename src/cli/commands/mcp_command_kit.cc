#include "cli/commands/mcp_command_kit.h"

#include <cstdio>
#include <string>
#include <type_traits>
#include <variant>

#include "application/services/mcp_config_validation_service.h"
#include "common/diagnostic_redaction.h"
#include "domain/mcp/mcp_auth_display_name.h"
#include "common/text.h"

namespace drov::cli::commands::mcp_kit {
namespace {

namespace dm = domain::mcp;

/// A line on standard error. Error lines may quote a server's or a
/// library's message, so they pass the secret redaction.
void WriteErrorText(std::string line) {
  line = common::RedactDiagnostic(line);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

Option FlagOption(std::string name, std::string description) {
  Option option;
  option.aliases = {std::move(name)};
  option.description = std::move(description);
  return option;
}

Option TextOption(std::string name, std::string description, std::string value_name, bool required) {
  Option option;
  option.aliases = {std::move(name)};
  option.description = std::move(description);
  option.value_name = std::move(value_name);
  option.arity = OptionArity::kOne;
  option.required = required;
  return option;
}

std::string_view AuthDisplayName(const std::optional<dm::McpAuthConfig>& auth) {
  return dm::AuthDisplayName(auth);
}

bool IsKnownImportAgent(std::string_view agent) {
  for (std::string_view key : {"claude", "codex", "all"}) {
    if (common::EqualsIgnoreCase(agent, key)) return true;
  }
  return false;
}

const dm::McpServerDefinition* FindServerIgnoringCase(const std::vector<dm::McpServerDefinition>& definitions,
                                                      std::string_view name) {
  for (const dm::McpServerDefinition& definition : definitions) {
    if (common::EqualsIgnoreCase(definition.name, name)) return &definition;
  }
  return nullptr;
}

void WriteOut(std::string_view line) {
  // Written as it is, never copied: the line may be a large answer.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void WriteCodedError(std::string_view code, std::string_view message) {
  WriteErrorText("error (" + std::string(code) + "): " + std::string(message));
}

void WriteCodeMessageError(std::string_view code, std::string_view message) {
  WriteErrorText("error: " + std::string(code) + ": " + std::string(message));
}

void WriteError(std::string_view message) { WriteErrorText("error: " + std::string(message)); }

void WriteErrorLine(std::string_view line) { WriteErrorText(std::string(line)); }

void WriteReason(std::string_view message) { WriteErrorText("reason: " + std::string(message)); }

void WriteWarning(std::string_view code, std::string_view server, std::string_view message) {
  WriteErrorText("warning (" + std::string(code) + "): " +
                 application::services::McpConfigValidationService::ShownName(server) + ": " + std::string(message));
}

}  // namespace drov::cli::commands::mcp_kit

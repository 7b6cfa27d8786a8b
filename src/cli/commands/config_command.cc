#include "cli/commands/config_command.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "cli/commands/drov_config_json.h"

namespace drov::cli::commands {
namespace {

void Write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

Command ConfigCommand::Build() const {
  Command config("config", "Manage Drov configuration.");
  config.AddSubcommand(BuildShow());
  return config;
}

Command ConfigCommand::BuildShow() const {
  Command show("show", "Display the resolved configuration as JSON.");
  const application::services::ConfigService* service = &service_;
  show.SetAction([service](const ParseResult&, InvocationContext& context) {
    std::optional<common::Result<domain::config::DrovConfig>> attempt;
    try {
      attempt.emplace(service->Load(context.StopToken()));
    } catch (const std::exception& failure) {
      // A file or variable Drov cannot use: one line that names it, the
      // position or the key, and what it must be.
      Write(stderr, "drov: " + std::string(failure.what()) + "\n");
      return 1;
    }
    const auto& loaded = *attempt;
    if (!loaded.IsOk()) {
      Write(stderr, "error: " + loaded.Error().code + ": " + loaded.Error().message + "\n");
      return 1;
    }
    Write(stdout, RenderDrovConfigJson(loaded.Value()) + "\n");
    return 0;
  });
  return show;
}

}  // namespace drov::cli::commands

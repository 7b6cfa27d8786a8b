#include "cli/commands/rewrite_command.h"

#include <cstdio>

#include "common/json_writer.h"

namespace drov::cli::commands {

using domain::rewrite::RewriteOutcome;

namespace {

int ExitCodeOf(RewriteOutcome outcome) {
  switch (outcome) {
    case RewriteOutcome::Rewritten:
    case RewriteOutcome::GenericWrapper:
      return 0;
    case RewriteOutcome::Passthrough:
      return 1;
    case RewriteOutcome::Deny:
      return 2;
    case RewriteOutcome::Ask:
      return 3;
  }
  return 1;
}

}  // namespace

Command RewriteCommand::Build() const {
  Command command("rewrite", "Rewrite a shell command through the registry.");
  command.AddArgument({"command", "The command string to rewrite.", 1, 1});
  command.AddOption({{"--json"}, "Output the result as JSON.", "", OptionArity::kFlag});
  command.SetAction([provider = rewrite_service_](const ParseResult& parsed, InvocationContext&) {
    std::string input = parsed.Argument("command");
    auto decision = provider().Rewrite(input);
    std::string output = decision.command.value_or(input);
    if (parsed.Has("--json")) {
      common::JsonWriter json;
      json.BeginObject()
          .Member("input", input)
          .Member("outcome", std::string(domain::rewrite::RewriteOutcomeName(decision.outcome)))
          .Member("command", output)
          .EndObject();
      output = std::move(json).Take();
    }
    output += '\n';
    std::fwrite(output.data(), 1, output.size(), stdout);
    return ExitCodeOf(decision.outcome);
  });
  return command;
}

}  // namespace drov::cli::commands

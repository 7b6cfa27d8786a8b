#include "cli/commands/rewrite_command.h"

#include <cstdio>
#include <optional>
#include <string>

#include "common/json_writer.h"
#include "cli/commands/run_command.h"
#include "common/number_format.h"
#include "common/text.h"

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

// All of standard input, as it is: the line may hold line breaks.
std::optional<std::string> ReadStandardInput() {
  std::string text;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) text.append(buffer, n);
  if (std::ferror(stdin)) return std::nullopt;
  return text;
}

}  // namespace

Command RewriteCommand::Build() const {
  Command command("rewrite", "Rewrite a shell command through the registry.");
  command.AddArgument({"command", "The command string to rewrite.", 0, 1});
  // An agent's line may be longer than one argument can be, or look like an
  // option of Drov's own (`--help`): on standard input it is neither.
  command.AddOption({{"--stdin"}, "Read the command string from standard input instead.", "", OptionArity::kFlag});
  command.AddOption({{"--json"}, "Output the result as JSON.", "", OptionArity::kFlag});
  command.AddOption({{"--drov"},
                     "Start Drov by this program path in the rewritten line (default: drov, as found on PATH).",
                     "path", OptionArity::kOne});
  command.AddOption(TimeoutMsOption());
  command.SetAction([provider = rewrite_service_](const ParseResult& parsed, InvocationContext&) {
    const bool from_stdin = parsed.Has("--stdin");
    const bool as_argument = !parsed.Arguments("command").empty();
    if (from_stdin && as_argument) {
      std::fputs("drov rewrite: give the command string as an argument or with --stdin, not both.\n", stderr);
      return 1;
    }
    if (!from_stdin && !as_argument) {
      std::fputs("drov rewrite: give the command string as an argument, or --stdin to read it from standard input.\n",
                 stderr);
      return 1;
    }
    std::string input = parsed.Argument("command");
    if (from_stdin) {
      std::optional<std::string> read = ReadStandardInput();
      if (!read) {
        std::fputs("drov rewrite: cannot read standard input.\n", stderr);
        return 1;
      }
      input = std::move(*read);
    }
    // Nothing to rewrite is not a line that passes unchanged: say so rather
    // than print an empty line.
    if (common::IsNullOrWhiteSpace(input)) {
      std::fputs(from_stdin ? "drov rewrite: standard input holds no command.\n"
                            : "drov rewrite: the command string is empty.\n",
                 stderr);
      return 1;
    }
    // --timeout-ms names the caller's own limit for the line:
    // every drov call of the rewritten line carries it.
    std::optional<int> timeout_ms;
    if (std::optional<std::string> value = parsed.Value("--timeout-ms")) {
      timeout_ms = common::ParseInt32(*value);
      if (!timeout_ms || *timeout_ms <= 0) {
        std::fputs("drov: --timeout-ms must be greater than 0.\n", stderr);
        return 1;
      }
    }
    auto decision = provider().Rewrite(input, {}, timeout_ms, parsed.Value("--drov"));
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

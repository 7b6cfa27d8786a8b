#include "cli/commands/run_command.h"

#include <cstdio>
#include <cstdlib>

#include "application/services/run_policy.h"
#include "common/number_format.h"
#include "common/text.h"
#include "domain/runner/compression_options.h"
#include "infrastructure/runner/shell_line_invocation.h"

namespace drov::cli::commands {

using application::services::RunPolicy;
using domain::runner::CommandInvocation;
using domain::runner::CompressionOptions;

namespace {

void WriteErrorLine(const std::string& message) {
  std::string line = message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

int RunBufferedAndPrint(const application::ports::ICommandRunnerService& runner,
                        const CommandInvocation& invocation, std::stop_token stop) {
  auto result = runner.RunBuffered(invocation, CompressionOptions::Default(), stop);
  if (!result.IsOk()) {
    WriteErrorLine("drov: " + result.Error().message);
    return 1;
  }
  const std::string& text = result.Value().text;
  // What the command printed goes out byte for byte: nothing for nothing, no
  // line feed it did not print. Drov's own text ends its last line.
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (!result.Value().as_printed && !text.empty() && text.back() != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);
  return result.Value().exit_code;
}

TimeoutOverride TryResolveTimeoutOverride(std::optional<int> timeout_ms) {
  const RunPolicy::Override given = RunPolicy::FromMilliseconds(timeout_ms);
  if (given.refused) return {std::nullopt, "drov: --timeout-ms must be greater than 0."};
  return {given.value, std::nullopt};
}

std::optional<int> TimeoutOption(const ParseResult& parsed) {
  auto value = parsed.Value("--timeout-ms");
  if (!value) return std::nullopt;
  return common::ParseInt32(*value);
}

Option TimeoutMsOption() {
  Option timeout{{"--timeout-ms"},
                 "Override command timeout in milliseconds. Package-manager commands default to 10 "
                 "minutes; other commands default to 30 seconds.",
                 "milliseconds",
                 OptionArity::kOne};
  timeout.int32_value = true;
  return timeout;
}

bool AgentOwnsTimeout() {
  const char* marker = std::getenv("CLAUDECODE");
  return marker != nullptr && *marker != '\0';
}

std::chrono::milliseconds RunCommand::ResolveDefaultTimeout(const std::string& first_word) {
  return RunPolicy::CommandLineTimeout(first_word, AgentOwnsTimeout());
}

int RunCommand::HandleBuffered(const std::string& command_line, std::optional<int> timeout_ms,
                               std::stop_token stop) const {
  TimeoutOverride timeout = TryResolveTimeoutOverride(timeout_ms);
  if (timeout.error) {
    WriteErrorLine(*timeout.error);
    return 1;
  }
  std::optional<infrastructure::runner::ShellLineInvocation> run =
      infrastructure::runner::CreateShellLineInvocation(command_line);
  if (!run) {
    WriteErrorLine("drov -c: empty command.");
    return 1;
  }
  CommandInvocation& invocation = run->invocation;
  // The line's first word decides the default time-out, also when the line
  // runs through the shell.
  invocation.timeout = timeout.value ? *timeout.value : ResolveDefaultTimeout(run->first_word);
  invocation.reads_drov_input = true;
  return RunBufferedAndPrint(runner_service_(), invocation, stop);
}

int RunCommand::HandlePassthrough(const std::vector<std::string>& words, std::optional<int> timeout_ms,
                                  std::stop_token stop) const {
  TimeoutOverride timeout = TryResolveTimeoutOverride(timeout_ms);
  if (timeout.error) {
    WriteErrorLine(*timeout.error);
    return 1;
  }
  if (words.empty()) {
    WriteErrorLine("drov -t: no command specified.");
    return 1;
  }
  std::string original = common::Join(words, " ");
  CommandInvocation invocation = CommandInvocation::Passthrough(
      words.front(), std::vector<std::string>(words.begin() + 1, words.end()), original);
  invocation.timeout = timeout.value ? *timeout.value : ResolveDefaultTimeout(words.front());
  auto result = runner_service_().RunPassthrough(invocation, stop);
  if (!result.IsOk()) {
    WriteErrorLine("drov: " + result.Error().message);
    return 1;
  }
  return result.Value();
}

void RunCommand::AttachTo(Command& root) const {
  root.AddOption({{"-c"}, "Run command through drov: buffer output, compress, and return.", "command",
                  OptionArity::kOne});
  root.AddOption({{"-t"}, "Run command unmodified; stream directly to terminal.", "args",
                  OptionArity::kRest});
  root.AddOption(TimeoutMsOption());

  Command raw("raw", "Run a command unmodified with no compression (alias for -t).");
  raw.AddArgument({"args", "Command and arguments to run unmodified.", 0, 100000});
  raw.AddOption(TimeoutMsOption());
  raw.SetPassThrough(true);
  raw.SetAction([this](const ParseResult& parsed, InvocationContext& context) {
    return HandlePassthrough(parsed.Arguments("args"), TimeoutOption(parsed),
                             context.StopTokenFromFirstWait());
  });
  root.AddSubcommand(std::move(raw));

  root.SetAction([this](const ParseResult& parsed, InvocationContext& context) {
    if (parsed.Has("-c")) {
      return HandleBuffered(parsed.Value("-c").value_or(""), TimeoutOption(parsed),
                            context.StopTokenFromFirstWait());
    }
    std::vector<std::string> words = parsed.Values("-t");
    if (!words.empty()) {
      return HandlePassthrough(words, TimeoutOption(parsed), context.StopTokenFromFirstWait());
    }
    return 0;
  });
}

}  // namespace drov::cli::commands

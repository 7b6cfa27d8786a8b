#include "cli/commands/hook_command.h"

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace drov::cli::commands {

using application::ports::IAgentHarnessAdapter;
using application::ports::IHarnessRegistry;
using domain::hooks::JsonPayload;

namespace {

void WriteError(const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// A reader that went away must not kill the process with SIGPIPE: the write
// fails and is reported like any other failure.
void WriteReply(const std::string& body) {
  std::signal(SIGPIPE, SIG_IGN);
  std::string line = body + "\n";
  if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0) {
    throw std::runtime_error("Failed to write the reply to standard output.");
  }
}

// The members in which agents name the event of a call.
constexpr const char* kEventMembers[] = {"hook_event_name", "hookEventName"};

// Only a call about to run, in a directory, is Drov's to answer: a payload
// that names another event (PostToolUse, or a value that is no event at
// all) or whose working directory is no directory passes untouched,
// whichever adapter took it.
bool IsPreToolUseCall(const JsonPayload& payload, const domain::hooks::AgentHookInput& input) {
  if (payload->is_object()) {
    for (const char* member : kEventMembers) {
      auto event = payload->find(member);
      if (event != payload->end() &&
          (!event->is_string() || event->get_ref<const std::string&>() != "PreToolUse")) {
        return false;
      }
    }
  }
  if (input.working_directory) {
    struct stat info {};
    if (::stat(input.working_directory->c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      return false;
  }
  return true;
}

}  // namespace

HookCommand::Resolution HookCommand::ResolveAdapterAndInput(
    const IHarnessRegistry& registry, const JsonPayload& payload,
    const std::optional<std::string>& agent) {
  if (agent) {
    const IAgentHarnessAdapter* adapter = registry.Find(*agent);
    if (adapter == nullptr) {
      WriteError("drov hook: unknown agent '" + *agent + "'");
      return {};
    }
    return {adapter, adapter->Parse(payload)};
  }
  for (const IAgentHarnessAdapter* adapter : registry.All()) {
    if (auto input = adapter->Parse(payload)) return {adapter, std::move(input)};
  }
  return {};
}

int HookCommand::Run(const std::optional<std::string>& agent, std::stop_token stop) const {
  try {
    std::optional<JsonPayload> payload = hook_io_().ReadStdin(stop);
    if (!payload) return 0;
    Resolution resolved = ResolveAdapterAndInput(registry_(), *payload, agent);
    if (resolved.adapter == nullptr || !resolved.input) return 0;
    if (!IsPreToolUseCall(*payload, *resolved.input)) return 0;
    auto decision = service_().Process(*resolved.input, stop);
    if (stop.stop_requested()) throw std::runtime_error("The operation was canceled.");
    auto output = resolved.adapter->Format(decision, *resolved.input);
    if (output.json_body) WriteReply(*output.json_body);
    return output.exit_code;
  } catch (const std::exception& failure) {
    WriteError(std::string("drov hook: error processing hook: ") + failure.what());
  } catch (...) {
    WriteError("drov hook: error processing hook: unknown error");
  }
  return 0;
}

Command HookCommand::Build() const {
  Command command(
      "hook",
      "Process a PreToolUse hook payload from stdin and write agent-specific JSON to stdout.");
  Option agent;
  agent.aliases = {"--agent"};
  agent.description =
      "Agent harness key (e.g. claude, codex). Auto-detects from payload if omitted.";
  agent.value_name = "agent";
  agent.arity = OptionArity::kOne;
  command.AddOption(std::move(agent));
  command.SetAction([self = *this](const ParseResult& parsed, InvocationContext& context) {
    return self.Run(parsed.Value("--agent"), context.StopTokenFromFirstWait());
  });
  return command;
}

}  // namespace drov::cli::commands

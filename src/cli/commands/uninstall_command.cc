#include "cli/commands/uninstall_command.h"

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/line_input.h"
#include "common/text.h"

namespace drov::cli::commands {
namespace {

using domain::hooks::UninstallReport;
using domain::hooks::UninstallStatus;

void Write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

std::string_view StatusMark(UninstallStatus status) {
  switch (status) {
    case UninstallStatus::kRemoved: return "\u2713";
    case UninstallStatus::kNotPresent: return "\u21B7";
    case UninstallStatus::kSkipped: return "\u2013";
    case UninstallStatus::kError:
    case UninstallStatus::kWarning: return "!";
  }
  return "?";
}

Option Flag(std::vector<std::string> aliases, const char* description) {
  Option option;
  option.aliases = std::move(aliases);
  option.description = description;
  return option;
}

}  // namespace

Command UninstallCommand::Build() const {
  Command uninstall("uninstall", "Remove all Drov integrations, user data, and binary.");
  Option agent = Flag({"--agent"}, "Remove only for the named harness (e.g. claude, codex). Skips data and binary purge.");
  agent.value_name = "agent";
  agent.arity = OptionArity::kOne;
  uninstall.AddOption(agent);
  uninstall.AddOption(Flag({"--dry-run"}, "Show what would be removed without touching any files."));
  uninstall.AddOption(Flag({"-y", "--yes"}, "Skip the interactive confirmation prompt."));
  uninstall.SetAction([provider = uninstall_service_](const ParseResult& parsed, InvocationContext& context) {
    const std::optional<std::string> agent_key = parsed.Value("--agent");
    const bool dry_run = parsed.Has("--dry-run");

    if (dry_run) {
      Write(stdout, "Dry run \u2014 no files will be removed.\n\n");
    } else if (!parsed.Has("--yes")) {
      Write(stdout, "Remove all Drov integrations and data? [y/N] ");
      const std::optional<std::string> answer = common::ReadLine(stdin);
      if (!answer || !common::EqualsIgnoreCaseAscii(common::Trim(*answer), "y")) return 0;
      Write(stdout, "\n");
    }

    // Asked for only now: Ctrl+C at the prompt ends the process at once,
    // rather than waiting for a line that a cancelled command would ignore.
    const std::stop_token stop = context.StopToken();
    // Built here, before anything is deleted: the program's install kind
    // is read from the data directory that the purge removes.
    const application::services::UninstallService& service = provider();
    // Read before the agents' removal forgets the registered projects.
    const std::vector<std::string> projects =
        agent_key ? std::vector<std::string>() : service.KnownProjectRoots(stop);
    const auto reports = service.UninstallHarnessesAsync(agent_key, dry_run, stop);
    if (!reports) {
      std::fflush(stdout);
      Write(stderr, "Agent '" + *agent_key + "' not found. Run `drov skill list` to see available harnesses.\n");
      return 1;
    }
    bool errors = false;
    std::string out;
    for (const UninstallReport& report : *reports) {
      out += "[" + report.harness_key + "]\n";
      std::set<std::string> printed;
      for (const auto& entry : report.entries) {
        errors = errors || entry.status == UninstallStatus::kError;
        std::string line = "  " + std::string(StatusMark(entry.status)) + " " + entry.description;
        if (entry.detail) line += "  (" + *entry.detail + ")";
        // A plan may look for one piece in several forms (Drov's hook as
        // earlier versions wrote it): the same line once is enough.
        if (printed.insert(line).second) out += line + "\n";
      }
    }
    Write(stdout, out);
    if (agent_key) return errors ? 1 : 0;

    const std::string data = service.DataDirectoryPath();
    const application::services::PurgeResult purge = service.PurgeDataAsync(dry_run, stop);
    const auto data_line = [&](const std::string& directory, const application::services::PurgeResult& result) {
      if (result.error) {
        errors = true;
        return "Data: ! " + *result.error + "\n";
      }
      if (result.removed) return "Data: \u2713 " + directory + (dry_run ? " would be removed\n" : " removed\n");
      return "Data: \u21B7 " + directory + " not found\n";
    };
    std::string data_lines = "\n" + data_line(data, purge);
    for (const auto& project : service.PurgeProjectDataAsync(projects, dry_run, stop)) {
      data_lines += data_line(project.directory, project.result);
    }
    Write(stdout, data_lines);

    const application::ports::BinaryRemoveResult binary = service.RemoveBinaryAsync(dry_run, stop);
    if (binary.removed) {
      std::string line = dry_run ? "Binary: \u2713 would be removed" : "Binary: \u2713 removed";
      if (binary.detail) line += "  (" + *binary.detail + ")";
      Write(stdout, line + "\n");
    } else if (binary.not_installed) {
      Write(stdout, "Binary: \u21B7 " + binary.detail.value_or("not an installed copy: left in place") + "\n");
    } else {
      Write(stdout, "Binary: ! " + binary.detail.value_or("not found at expected locations") + "\n");
      errors = true;
    }
    return errors ? 1 : 0;
  });
  return uninstall;
}

}  // namespace drov::cli::commands

#ifndef DROV_INFRASTRUCTURE_HOOKS_CLAUDE_AGENT_PROCESS_H_
#define DROV_INFRASTRUCTURE_HOOKS_CLAUDE_AGENT_PROCESS_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "infrastructure/hooks/claude_launch_options.h"

namespace drov::infrastructure::hooks {

/// One process as the hook sees it: its parent and its command line.
struct ProcessRecord {
  int parent = 0;
  std::vector<std::string> argv;
};

/// Reads a process's record by id; none when it is gone or unreadable.
using ProcessReader = std::function<std::optional<ProcessRecord>(int pid)>;

/// Reads /proc/<pid>/stat (for the parent) and /proc/<pid>/cmdline: two
/// small reads, no process started. None as well when the command line is
/// longer than 256 KiB: what it says could not be read whole.
std::optional<ProcessRecord> ReadProcProcess(int pid);

/// The working directory of a process (/proc/<pid>/cwd); empty when unreadable.
std::string ReadProcWorkingDirectory(int pid);

/// The arguments Claude Code was given, when `argv` starts it: its native
/// program (named "claude" or "claude.exe", or a release under
/// ".../claude/versions/"), or Node or Bun running its script (named
/// "claude", or its package's "cli.js"). None for any other program.
std::optional<std::vector<std::string>> ClaudeArguments(const std::vector<std::string>& argv);

/// Claude Code's launch as seen from process `pid` (the hook's parent): the
/// nearest of `pid` and its ancestors, at most `max_levels` of them, that
/// is Claude Code, with its working directory read by `read_cwd`. None when
/// no such process is found or a record on the way cannot be read: then
/// what the agent was told on its command line is unknown.
std::optional<ClaudeLaunch> FindClaudeLaunch(int pid, const ProcessReader& read,
                                             const std::function<std::string(int)>& read_cwd,
                                             int max_levels = 8);

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_CLAUDE_AGENT_PROCESS_H_

#ifndef DROV_DOMAIN_RUNNER_COMMAND_INVOCATION_H_
#define DROV_DOMAIN_RUNNER_COMMAND_INVOCATION_H_

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/runner/tool_run_mode.h"

namespace drov::domain::runner {

/// One process to start: the program, its argument list, the line as the user
/// wrote it, and how it is to run. A variant is made by copying and changing
/// members (another time-out, mode or working directory).
struct CommandInvocation {
  /// The time-out of an invocation that sets none of its own.
  static constexpr std::chrono::milliseconds kDefaultTimeout{std::chrono::seconds(30)};

  /// A file name that is looked up on PATH, or a path.
  std::string executable;
  /// Each element is handed to the child as one argument, in order.
  std::vector<std::string> arguments;
  /// The command line as written; recorded in the metrics and used to choose
  /// filters.
  std::string original_command;
  /// The child's starting directory; absent means Drov's own.
  std::optional<std::string> working_directory;
  /// Set on top of the inherited environment (an inherited variable of the
  /// same name is replaced).
  std::map<std::string, std::string> env_overrides;
  std::chrono::milliseconds timeout{kDefaultTimeout};
  ToolRunMode mode = ToolRunMode::Buffered;
  /// Start the shell interpreter's `-c original_command` instead of the executable: for a
  /// single program call that needs the shell's expansion (globs, `~`), whose
  /// executable and arguments still say which tool runs, so reducers and
  /// filters meant for that tool apply.
  bool run_through_shell = false;
  /// A buffered child reads Drov's own standard input, as the command would
  /// without Drov (`printf abc | drov -c 'wc -c'`). Left false, it reads an
  /// empty input: runs Drov makes for itself (git's file lists, the MCP
  /// server's tools, whose input is the protocol) must never take the caller's.
  bool reads_drov_input = false;
  /// A buffered child writes standard output and standard error into one
  /// pipe, as `2>&1` would: the captured standard output holds both in the
  /// order they were written, and standard error stays empty.
  bool joins_streams = false;

  /// An invocation whose output is captured, with the 30-second time-out.
  static CommandInvocation Buffered(std::string executable, std::vector<std::string> arguments,
                                    std::string original_command) {
    CommandInvocation invocation;
    invocation.executable = std::move(executable);
    invocation.arguments = std::move(arguments);
    invocation.original_command = std::move(original_command);
    return invocation;
  }

  /// The same as Buffered, but the child writes to Drov's own streams.
  static CommandInvocation Passthrough(std::string executable, std::vector<std::string> arguments,
                                       std::string original_command) {
    CommandInvocation invocation =
        Buffered(std::move(executable), std::move(arguments), std::move(original_command));
    invocation.mode = ToolRunMode::Passthrough;
    return invocation;
  }

  friend bool operator==(const CommandInvocation&, const CommandInvocation&) = default;
};

}  // namespace drov::domain::runner

#endif  // DROV_DOMAIN_RUNNER_COMMAND_INVOCATION_H_

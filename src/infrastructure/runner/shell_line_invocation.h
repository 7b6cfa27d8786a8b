#ifndef DROV_INFRASTRUCTURE_RUNNER_SHELL_LINE_INVOCATION_H_
#define DROV_INFRASTRUCTURE_RUNNER_SHELL_LINE_INVOCATION_H_

#include <optional>
#include <string>

#include "domain/runner/command_invocation.h"

namespace drov::infrastructure::runner {

/// A whole command line made ready to run, and the word its default time-out
/// is chosen by.
struct ShellLineInvocation {
  /// Buffered, with the Buffered default time-out; callers set their own.
  domain::runner::CommandInvocation invocation;
  /// The line's first word as the shell reads it (quotes removed, an
  /// assignment included), also when the line runs through the shell; empty
  /// when the reading stopped before one.
  std::string first_word;
};

/// How `-c` and the MCP shell tool run a command line, read once with
/// common::ParseShellLine, the reading the hook judges the line by:
/// - one simple command of plain words (no expansion, redirection or
///   operator, its program no builtin and no assignment before it): the
///   program itself, with exactly the words bash would hand it;
/// - one such command whose words bash still expands (a glob, `~`, braces):
///   the shell interpreter's `-c` with the line, the invocation still naming
///   the program so reducers and filters meant for it apply;
/// - anything else: the shell interpreter's `-c` with the line as written.
/// Nothing for a blank line.
std::optional<ShellLineInvocation> CreateShellLineInvocation(const std::string& command_line);

}  // namespace drov::infrastructure::runner

#endif  // DROV_INFRASTRUCTURE_RUNNER_SHELL_LINE_INVOCATION_H_

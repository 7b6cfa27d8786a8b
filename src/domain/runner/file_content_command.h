#ifndef DROV_DOMAIN_RUNNER_FILE_CONTENT_COMMAND_H_
#define DROV_DOMAIN_RUNNER_FILE_CONTENT_COMMAND_H_

#include "domain/runner/command_invocation.h"

namespace drov::domain::runner {

/// Whether a command prints a file's content (or data read from one) rather
/// than a tool's report: `cat`, `tac`, `head`, `tail`, `nl`, `sed`, `cut`,
/// `jq`, `yq`, `bat`, `less`, `more`, `xxd`, `od`, `hexdump`, and `git show
/// REV:PATH` or `git cat-file`. Such text is the agent's data: no line of it
/// may go for its shape (a `---` rule, a `[ OK ]` line, a repeated line).
///
/// A line run through the shell interpreter (`sh -c LINE`) counts when the
/// last command of the line is one of these, as in `cd docs && cat a.md` or
/// `cat a.md | head -50`. Leading variable assignments are skipped.
bool PrintsFileContent(const CommandInvocation& invocation);

}  // namespace drov::domain::runner

#endif  // DROV_DOMAIN_RUNNER_FILE_CONTENT_COMMAND_H_

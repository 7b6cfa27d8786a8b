#ifndef DROV_INFRASTRUCTURE_REWRITE_WRAP_RULE_H_
#define DROV_INFRASTRUCTURE_REWRITE_WRAP_RULE_H_

// The rule that decides whether Drov may wrap an agent's shell line at all.
// With Drov installed every call must be allowed, asked or denied exactly as
// without it; once a line reads `drov …`, the agent's own checks of the line
// (its rules, its guards against deleting files or reading outside the
// project) see another command. So Drov wraps only lines no such check could
// stop, and every other line runs exactly as the agent sent it.

#include <string>
#include <vector>

#include "common/shell_line.h"
#include "domain/rewrite/rewrite_decision.h"

namespace drov::infrastructure::rewrite {

/// Whether `line` may be wrapped. All of these must hold:
/// - the line is read whole (not opaque), runs nothing in the background
///   and has no line break between commands;
/// - every simple command's program is an unquoted word of the table of
///   wrapped programs, with no assignment before it, and its arguments fit
///   the table (its subcommand, none of its excluding options);
/// - no word expands (`$`, `~`, braces) and no glob is partly quoted;
/// - no redirection but `2>&1`, `>/dev/null` and `2>/dev/null`;
/// - no argument names a path outside the scope's directories, symbolic
///   links resolved, globs by what they match.
bool MayWrap(const common::ShellLine& line, const domain::rewrite::PathScope& scope);

/// The absolute paths a simple command's arguments may name, resolved
/// against `working_directory` and kept as written (`..` included, for the
/// kernel's walk to resolve): each argument, the
/// value after an option's `=` or glued to a short option, and the paths a
/// glob matches. Text that is no path shows up too, harmlessly.
std::vector<std::string> PathArguments(const common::ShellCommand& command, const std::string& working_directory);

}  // namespace drov::infrastructure::rewrite

#endif  // DROV_INFRASTRUCTURE_REWRITE_WRAP_RULE_H_

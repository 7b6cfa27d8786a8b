#ifndef DROV_INFRASTRUCTURE_REWRITE_WRAP_RULE_H_
#define DROV_INFRASTRUCTURE_REWRITE_WRAP_RULE_H_

// The rule that decides whether Drov may wrap an agent's shell line at all.
// With Drov installed every call must be allowed, asked or denied exactly as
// without it; once a line reads `drov …`, the agent's own checks of the line
// (its rules, its guards against deleting files, reading outside the project
// or words a shell may read in more than one way) see another command. So
// Drov wraps only lines no such check could stop, each part of the rule a
// list of what is known to be harmless, and every other line runs exactly
// as the agent sent it.

#include <string>
#include <string_view>
#include <vector>

#include "common/shell_line.h"
#include "domain/rewrite/rewrite_decision.h"

namespace drov::infrastructure::rewrite {

/// Whether the line `text`, read as `line`, may be wrapped. All of these
/// must hold:
/// - the line is read whole (not opaque), runs nothing in the background
///   and has no line break between commands;
/// - it is plain: printable ASCII only (no tab, no other white space than
///   the blank), no backslash, `$`, backquote or `#` anywhere; every word is
///   made of letters, digits and `_ . / : = @ % + , -` (and `~` inside a
///   word, where no shell expands it) or of single- or double-quoted strings,
///   and none begins with `=`, `~` or `@`;
/// - every simple command's program is an unquoted word of the table of
///   wrapped programs, with no assignment before it, and its arguments fit
///   the table (its subcommand, only listed options, values of their kind);
/// - no redirection but `2>&1`, `>/dev/null` and `2>/dev/null`;
/// - no word holds a `..` component after another component (`src/..`);
/// - every operand and option value that may name a file lies, resolved as
///   the kernel resolves it (links followed before `..`), inside the scope's
///   working directory or one of its added directories; the working
///   directory must be a directory.
bool MayWrap(std::string_view text, const common::ShellLine& line,
             const domain::rewrite::PathScope& scope);

/// The absolute paths a simple command's arguments may name, resolved
/// against `working_directory` and kept as written (`..` included, for the
/// kernel's walk to resolve): each argument, the value after an option's `=`
/// and the value glued to a short option. Text that is no path shows up too,
/// harmlessly. Meant for lines MayWrap lets through, which hold no glob.
std::vector<std::string> PathArguments(const common::ShellCommand& command,
                                       const std::string& working_directory);

}  // namespace drov::infrastructure::rewrite

#endif  // DROV_INFRASTRUCTURE_REWRITE_WRAP_RULE_H_

#ifndef DROV_INFRASTRUCTURE_REWRITE_WRAPPED_PROGRAMS_H_
#define DROV_INFRASTRUCTURE_REWRITE_WRAPPED_PROGRAMS_H_

// The programs Drov wraps for an agent: those whose output it shrinks and
// which only read, or build, test, lint and list. An agent checks the line
// it is about to run with its own rules and built-in guards; once a line
// reads `drov …`, every such check sees another command. So only what no
// such check could stop is wrapped, and a program that is not in this table
// (rm, mv, cp, chmod, dd, tee, curl, interpreters, wrappers such as env or
// timeout, builtins, functions) never is. Each program lists the options
// that make it write elsewhere, delete, or run other programs; any of them
// keeps the line as the agent sent it.

#include <span>
#include <string_view>
#include <vector>

namespace drov::infrastructure::rewrite {

/// One program of the table.
struct WrappedProgram {
  /// The program word, exactly as written on the line (no path, no quotes).
  std::string_view name;
  /// When not empty, the first arguments must be one of these (words
  /// separated by single blanks): `git status`, `python -m pytest`. No
  /// option may come before them.
  std::span<const std::string_view> subcommands;
  /// Option words that exclude the line. "--name" matches the word and
  /// "--name=…"; "-x" (two characters) the word and any word it begins
  /// (`-o../out`); a longer single-dash entry ("-delete") the word and
  /// "-delete=…"; an entry ending in "*" every word it begins.
  std::span<const std::string_view> excluding;
  /// Short option letters that exclude the line alone or bundled with
  /// others (`sort -uo out`), for programs that bundle short options.
  std::string_view excluding_letters;
};

/// The table entry for `program`, or none.
const WrappedProgram* FindWrappedProgram(std::string_view program);

/// Whether `arguments` (the words after the program, quotes removed) fit the
/// entry: its subcommand leads them, and none is an excluding option.
bool ArgumentsFit(const WrappedProgram& program, const std::vector<std::string_view>& arguments);

}  // namespace drov::infrastructure::rewrite

#endif  // DROV_INFRASTRUCTURE_REWRITE_WRAPPED_PROGRAMS_H_

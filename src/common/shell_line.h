#ifndef DROV_COMMON_SHELL_LINE_H_
#define DROV_COMMON_SHELL_LINE_H_

// The one reading of an agent's shell line that every part of Drov which
// judges a line shares: which simple commands it runs, with which words and
// redirections, joined by which operators. It follows the POSIX shell
// grammar as bash reads it, without expanding anything; what it does not
// follow (substitutions, here-documents, compound commands) makes the line
// opaque, and a caller that must know what runs then leaves the line alone.
// The runner reads a line the same way (runner/shell_line_invocation), so a
// line means to the judge exactly what it means where it runs.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drov::common {

/// One word of a simple command, before any expansion.
struct ShellWord {
  /// The word with quotes removed and backslash escapes resolved; a `$`, a
  /// glob character or a `~` stays as written.
  std::string text;
  /// Where the word stands in the line: byte offsets, end exclusive.
  std::size_t begin = 0;
  std::size_t end = 0;
  /// A quote or a backslash appears in it.
  bool quoted = false;
  /// A `$` expansion (`$name`, `${…}`, `$'…'`) outside single quotes: its
  /// value depends on the state of the shell that runs it.
  bool expands = false;
  /// An unquoted `*`, `?` or `[`: pathname expansion may replace it.
  bool pattern = false;
  /// An unquoted `{` or `}`: bash's brace expansion may replace it.
  bool braces = false;
  /// An unquoted `~` at its start or after an unquoted `=` or `:`: bash
  /// expands it to a home directory.
  bool tilde = false;
  /// `NAME=value` or `NAME+=value` with the name unquoted, before the
  /// command's first other word: a variable assignment, not an argument.
  bool assignment = false;
};

/// One redirection of a simple command.
struct ShellRedirection {
  /// The descriptor written before the operator (`2>`), when one is.
  std::optional<int> fd;
  /// ">", ">>", ">|", "<", "<>", ">&", "<&", "&>", "&>>" or "<<<".
  std::string op;
  ShellWord target;
};

/// One simple command: its words and redirections in order, and the
/// operator that joins it to the command before it.
struct ShellCommand {
  /// Empty for the line's first command, else "&&", "||", ";", "|", "|&",
  /// "&" or "\n" (a line break).
  std::string joined_by;
  /// Assignments first (marked), then the program and its arguments.
  std::vector<ShellWord> words;
  std::vector<ShellRedirection> redirections;
  /// The span of its words and redirections in the line.
  std::size_t begin = 0;
  std::size_t end = 0;

  /// The index of the first word that is no assignment: the program.
  std::size_t ProgramIndex() const;
  /// The words' texts, assignments included.
  std::vector<std::string> WordTexts() const;
};

/// Commands joined by `|`: the part of a line between two of its other
/// operators (a simple command, or a pipeline).
struct ShellSegment {
  /// The index of its first command in ShellLine::commands, and how many
  /// it holds.
  std::size_t first = 0;
  std::size_t count = 0;
  /// Its span in the line, from its first command's start to its last's end.
  std::size_t begin = 0;
  std::size_t end = 0;
};

/// A line read as a list of simple commands.
struct ShellLine {
  std::vector<ShellCommand> commands;
  /// The operator after the last command ("&" runs it in the background,
  /// ";" or "\n" end it), empty when there is none.
  std::string trailing;
  /// The line holds what this reading does not follow: an unclosed quote, a
  /// command, arithmetic or process substitution, a here-document, a
  /// subshell or group, a reserved word (`if`, `for`, `!`, `{`, …), an
  /// operator with no command on one side. `commands` then holds what was
  /// read before it and must not be taken for the whole line.
  bool opaque = false;

  /// The words of a line that is exactly one simple command without
  /// redirections; none for any other line.
  std::optional<std::vector<std::string>> SingleCommandWords() const;
  /// The commands grouped into segments, in order.
  std::vector<ShellSegment> Segments() const;
};

/// Reads `line`. Never fails: what it cannot follow makes the line opaque.
ShellLine ParseShellLine(std::string_view line);

/// True for a shell builtin or reserved word that names no program of its
/// own (`cd`, `export`, `source`, `.`, `if`, `{`, ...): as a command's
/// program it means something only a shell can do.
bool IsShellBuiltin(std::string_view word);

}  // namespace drov::common

#endif  // DROV_COMMON_SHELL_LINE_H_

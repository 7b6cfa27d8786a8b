#ifndef DROV_INFRASTRUCTURE_REWRITE_WRAPPED_PROGRAMS_H_
#define DROV_INFRASTRUCTURE_REWRITE_WRAPPED_PROGRAMS_H_

// The programs Drov wraps for an agent, and for each the options it may
// carry. An agent checks the line it is about to run with its own rules and
// built-in guards; once a line reads `drov …`, every such check sees another
// command. So only what no such check could stop is wrapped: programs that
// read, list, build, test or lint, with options known to be harmless, each
// in its exact spelling. A program that is not in the table (rm, mv, cp,
// chmod, dd, tee, curl, sed, interpreters, wrappers such as env or timeout,
// builtins, functions), and any word the table does not list for its
// program (an abbreviation, an unknown option, a bundle holding an unlisted
// letter, a value glued to an option whose value is a path), keeps the line
// as the agent sent it. An option missing from the table costs compression,
// never safety. The table itself is in wrapped_program_table.cc.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace drov::infrastructure::rewrite {

/// What follows an option that takes a value.
enum class ValueKind : std::uint8_t {
  kNone,
  /// A file or directory: judged like an operand, and never glued to a short
  /// option (`-C../x`), where an agent's guard may not see it as a path.
  kPath,
  /// Free text (a pattern, a format, a name): judged like an operand too, so
  /// that it names nothing outside the working directories either.
  kPattern,
  /// Digits, with an optional sign.
  kNumber,
  /// One word of a fixed set.
  kWord,
};

/// One option a program may carry.
struct OptionRule {
  /// The exact spelling: "-l", "--max-count", "-name", "--watchAll=false".
  std::string_view name;
  ValueKind value = ValueKind::kNone;
  /// For kWord: the words the value may be.
  std::span<const std::string_view> words = {};
  /// The value is optional: given only after `=` or glued to a short option,
  /// never as the next word (`--color`, `--color=never`, `-j`, `-j4`).
  bool optional = false;
};

/// How a program reads the option words among its arguments.
enum class OptionSyntax : std::uint8_t {
  /// getopt's way: short options bundle (`-la`), a short option's value may
  /// be glued (`-n5`) or the next word, a long option's value follows `=` or
  /// is the next word, `--` ends the options.
  kGetopt,
  /// Every option is a word of its own (`-name x`, `-run=x`, `--noEmit`),
  /// as find, go, compilers and most JavaScript tools read them; a value
  /// follows `=` or is the next word, or is glued to a two-character option
  /// (`-j8`, `-DNDEBUG`).
  kWords,
};

/// The rules of one program, or of one of its subcommands.
struct CommandRules {
  std::span<const OptionRule> options = {};
  OptionSyntax syntax = OptionSyntax::kGetopt;
  /// A dash and digits is a count (`head -50`, `git log -20`).
  bool counts = false;
  /// `--` ends the options, and the words after it are operands. False where
  /// they go to another program whose options the table does not know
  /// (`npm test -- …`, `cmake --build b -- …`): the line then passes.
  bool double_dash = true;
  /// An operand holding `=` sets a variable (make): the line passes.
  bool assignments = false;
  /// When not empty, every operand must be one of these (build tools'
  /// goals and tasks, where another name may run anything).
  std::span<const std::string_view> operands = {};
};

/// One way a program may be called: after its subcommand words (none, or
/// words separated by single blanks: "status", "-m pytest", "--build"),
/// which must come first, the arguments these rules allow.
struct CommandForm {
  std::string_view subcommand;
  CommandRules rules;
};

/// One program of the table.
struct WrappedProgram {
  /// The program word, exactly as written on the line (no path, no quotes).
  std::string_view name;
  /// Its forms, tried in order; one with no subcommand takes any arguments
  /// its rules allow.
  std::span<const CommandForm> forms;
};

/// The table entry for `program`, or none.
const WrappedProgram* FindWrappedProgram(std::string_view program);

/// The words of `arguments` (those after the program, quotes removed) that
/// must be judged as paths, as the program's rules read them: its operands
/// and the values of its path and pattern options. None when the arguments
/// fit none of the program's forms: a word its rules do not list, a value of
/// the wrong kind, a path glued to a short option, a missing value.
std::optional<std::vector<std::string_view>> ReadArguments(
    const WrappedProgram& program, const std::vector<std::string_view>& arguments);

}  // namespace drov::infrastructure::rewrite

#endif  // DROV_INFRASTRUCTURE_REWRITE_WRAPPED_PROGRAMS_H_

#include "infrastructure/runner/shell_line_invocation.h"

#include <utility>

#include "common/shell_line.h"
#include "common/text.h"
#include "infrastructure/runner/shell_interpreter.h"

namespace drov::infrastructure::runner {

using common::ShellCommand;
using common::ShellLine;
using common::ShellWord;
using domain::runner::CommandInvocation;

namespace {

// A word bash hands on as it reads it: nothing in it expands.
bool IsLiteral(const ShellWord& word) {
  return !word.expands && !word.pattern && !word.braces && !word.tilde;
}

// The line's one simple command, when it is one call of a program named
// plainly: no operator, no redirection, no assignment before the program,
// and a program word that is no builtin and that bash does not expand.
const ShellCommand* OneProgramCall(const ShellLine& line) {
  if (line.opaque || line.commands.size() != 1 || !line.trailing.empty()) return nullptr;
  const ShellCommand& command = line.commands.front();
  if (command.words.empty() || !command.redirections.empty() || command.ProgramIndex() != 0) {
    return nullptr;
  }
  const ShellWord& program = command.words.front();
  if (!IsLiteral(program) || program.text.empty() || common::IsShellBuiltin(program.text)) {
    return nullptr;
  }
  return &command;
}

}  // namespace

std::optional<ShellLineInvocation> CreateShellLineInvocation(const std::string& command_line) {
  if (common::IsNullOrWhiteSpace(command_line)) return std::nullopt;
  const ShellLine line = common::ParseShellLine(command_line);
  std::string first_word;
  if (!line.commands.empty() && !line.commands.front().words.empty()) {
    first_word = line.commands.front().words.front().text;
  }
  const ShellCommand* call = OneProgramCall(line);
  if (call == nullptr) {
    return ShellLineInvocation{
        CommandInvocation::Buffered(ShellInterpreter(), {"-c", command_line}, command_line),
        std::move(first_word)};
  }
  std::vector<std::string> arguments;
  bool literal = true;
  for (std::size_t i = 1; i < call->words.size(); ++i) {
    literal = literal && IsLiteral(call->words[i]);
    arguments.push_back(call->words[i].text);
  }
  CommandInvocation invocation =
      CommandInvocation::Buffered(call->words.front().text, std::move(arguments), command_line);
  // The shell expands the words, but the tool stays what the line names.
  invocation.run_through_shell = !literal;
  return ShellLineInvocation{std::move(invocation), std::move(first_word)};
}

}  // namespace drov::infrastructure::runner

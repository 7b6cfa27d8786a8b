#include "domain/runner/file_content_command.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/shell_line.h"

namespace drov::domain::runner {
namespace {

// Programs whose output is the text of the files they are given.
constexpr std::array<std::string_view, 16> kContentPrograms = {
    "cat", "tac",    "head", "tail", "nl",  "sed", "cut", "jq",
    "yq",  "bat", "batcat", "less", "more", "xxd", "od",  "hexdump"};

constexpr std::array<std::string_view, 5> kShells = {"sh", "bash", "dash", "zsh", "ksh"};

std::string_view BaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

template <size_t N>
bool IsOneOf(std::string_view word, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), word) != names.end();
}

/// `git show REV:PATH` (a blob, also `:PATH` from the index) or `git
/// cat-file`, after git's own options.
bool IsGitFileRead(const std::vector<std::string>& arguments) {
  size_t i = 0;
  while (i < arguments.size() && arguments[i].starts_with('-')) {
    // Options that take the next word: -C DIR, -c NAME=VALUE.
    i += (arguments[i] == "-C" || arguments[i] == "-c") ? 2 : 1;
  }
  if (i >= arguments.size()) return false;
  if (arguments[i] == "cat-file") return true;
  if (arguments[i] != "show") return false;
  return std::any_of(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end(),
                     [](const std::string& arg) {
                       return !arg.starts_with('-') && arg.find(':') != std::string::npos;
                     });
}

/// The test for a program (a name or a path) and its arguments.
bool ProgramPrintsFileContent(std::string_view program, const std::vector<std::string>& arguments) {
  const std::string_view name = BaseName(program);
  if (IsOneOf(name, kContentPrograms)) return true;
  if (name == "git") return IsGitFileRead(arguments);
  return false;
}

}  // namespace

bool PrintsFileContent(const CommandInvocation& invocation) {
  const std::string_view program = BaseName(invocation.executable);
  const bool shell_line = IsOneOf(program, kShells) && invocation.arguments.size() == 2 &&
                          invocation.arguments[0] == "-c";
  if (!shell_line) return ProgramPrintsFileContent(program, invocation.arguments);

  // A line the reading cannot follow to its end still names the commands
  // read before that point; the last of them is the best guess there is.
  const common::ShellLine line = common::ParseShellLine(invocation.arguments[1]);
  if (line.commands.empty()) return false;
  const common::ShellCommand& last = line.commands.back();
  const std::size_t program_index = last.ProgramIndex();
  if (program_index >= last.words.size()) return false;
  std::vector<std::string> arguments;
  for (std::size_t i = program_index + 1; i < last.words.size(); ++i) arguments.push_back(last.words[i].text);
  return ProgramPrintsFileContent(last.words[program_index].text, arguments);
}

}  // namespace drov::domain::runner

#include "domain/runner/file_content_command.h"

#include <algorithm>
#include <array>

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

bool IsAssignment(std::string_view word) {
  const size_t equals = word.find('=');
  if (equals == 0 || equals == std::string_view::npos) return false;
  return std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(equals), [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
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

/// The words of the last command of a shell line: the line is cut at every
/// unquoted `|`, `;`, `&` and line break, and the last piece split at blanks
/// outside quotes, with the quotes taken off. Good enough to name a program
/// and read its plain arguments; expansions are left as written.
std::vector<std::string> LastCommandWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  auto end_word = [&] {
    if (in_word) words.push_back(std::move(word));
    word.clear();
    in_word = false;
  };
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else if (c == '\\' && quote == '"' && i + 1 < line.size()) {
        word += line[++i];
      } else {
        word += c;
      }
      continue;
    }
    switch (c) {
      case '\'':
      case '"':
        quote = c;
        in_word = true;
        break;
      case '\\':
        if (i + 1 < line.size()) word += line[++i];
        in_word = true;
        break;
      case '|':
      case ';':
      case '&':
      case '\n':
        end_word();
        // Only a piece that holds a command starts a new one: `a &` ends
        // the line with the background job.
        if (i + 1 < line.size() && line.find_first_not_of(" \t\n|;&", i + 1) != line.npos) {
          words.clear();
        }
        break;
      case ' ':
      case '\t':
        end_word();
        break;
      default:
        word += c;
        in_word = true;
    }
  }
  end_word();
  return words;
}

}  // namespace

bool PrintsFileContent(std::string_view program, const std::vector<std::string>& arguments) {
  const std::string_view name = BaseName(program);
  if (IsOneOf(name, kContentPrograms)) return true;
  if (name == "git") return IsGitFileRead(arguments);
  return false;
}

bool PrintsFileContent(const CommandInvocation& invocation) {
  const std::string_view program = BaseName(invocation.executable);
  const bool shell_line = IsOneOf(program, kShells) && invocation.arguments.size() == 2 &&
                          invocation.arguments[0] == "-c";
  if (!shell_line) return PrintsFileContent(program, invocation.arguments);

  std::vector<std::string> words = LastCommandWords(invocation.arguments[1]);
  const auto first = std::find_if_not(words.begin(), words.end(),
                                      [](const std::string& w) { return IsAssignment(w); });
  if (first == words.end()) return false;
  const std::string command = *first;
  return PrintsFileContent(command, std::vector<std::string>(first + 1, words.end()));
}

}  // namespace drov::domain::runner

#include "infrastructure/rewrite/wrap_rule.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "infrastructure/rewrite/wrapped_programs.h"
#include "infrastructure/system/resolved_path.h"

namespace drov::infrastructure::rewrite {

namespace {

namespace fs = std::filesystem;
using common::ShellCommand;
using common::ShellLine;
using common::ShellRedirection;
using common::ShellWord;
using domain::rewrite::PathScope;

// Printable ASCII, and none of the characters that make a shell, or an
// agent's guard, read more into a line than its words: escapes, expansions,
// comments. A tab, a line break and Unicode white space fall outside too.
bool IsPlainText(std::string_view text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7e || c == '\\' || c == '$' || c == '`' || c == '#') return false;
  }
  return true;
}

bool IsPlainUnquoted(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_./:=@%+,-").find(c) != std::string_view::npos;
}

// A word as written: plain characters, quoted strings (which IsPlainText
// has already cleared of `$`, backquotes and backslashes), and `~` only
// where no shell expands it: not first, nor after `=` or `:` (bash and zsh
// expand it there in assignments and option values).
bool IsPlainWord(std::string_view raw) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\'' || c == '"') {
      const std::size_t close = raw.find(c, i + 1);
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (c == '~') {
      if (i == 0 || raw[i - 1] == '=' || raw[i - 1] == ':') return false;
    } else if (!IsPlainUnquoted(c)) {
      return false;
    }
  }
  return true;
}

// zsh expands a leading `=` to a program's path and `~` to a home; a leading
// `@` makes compilers and argument parsers read options from a file.
bool HasRiskyStart(std::string_view value) {
  return value.starts_with('=') || value.starts_with('~') || value.starts_with('@');
}

// `..` after any other component (`src/..`, `./..`, `link/..`): an agent
// asks about it whether or not the path stays inside, and a link before it
// leads elsewhere than the text says.
bool HasInnerParent(std::string_view value) {
  bool other_before = false;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t slash = value.find('/', start);
    if (slash == std::string_view::npos) slash = value.size();
    const std::string_view component = value.substr(start, slash - start);
    if (component == "..") {
      if (other_before) return true;
    } else if (!component.empty()) {
      other_before = true;
    }
    start = slash + 1;
  }
  return false;
}

// Only what changes nothing the agent could check: errors merged into the
// output, or output thrown away.
bool IsHarmless(const ShellRedirection& redirection) {
  const ShellWord& target = redirection.target;
  if (target.quoted) return false;
  if (redirection.op == ">&") return redirection.fd == 2 && target.text == "1";
  if (redirection.op == ">") {
    return (!redirection.fd || *redirection.fd == 1 || *redirection.fd == 2) &&
           target.text == "/dev/null";
  }
  return false;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/// The scope's directories, resolved as the kernel resolves them; the added
/// ones asked for once, on first need.
class ScopeCheck {
 public:
  explicit ScopeCheck(const PathScope& scope) : scope_(scope) {
    std::string working_directory = scope.working_directory;
    if (working_directory.empty()) {
      std::error_code error;
      working_directory = fs::current_path(error).string();
    }
    std::optional<std::string> resolved = system::ResolvePath(working_directory);
    if (resolved && IsDirectory(*resolved)) {
      working_directory_ = std::move(working_directory);
      directories_.push_back(std::move(*resolved));
    }
  }

  /// The directory the line's relative paths start from; empty when it is
  /// no directory, or cannot be resolved.
  const std::string& working_directory() const { return working_directory_; }

  bool Contains(std::string_view path) {
    const std::optional<std::string> resolved = system::ResolvePath(path, working_directory_);
    if (!resolved) return false;
    if (system::IsInsideResolved(*resolved, directories_.front())) return true;
    if (!added_asked_) {
      added_asked_ = true;
      if (scope_.added_directories) {
        for (const std::string& directory : scope_.added_directories()) {
          if (std::optional<std::string> added =
                  system::ResolvePath(directory, working_directory_)) {
            directories_.push_back(std::move(*added));
          }
        }
      }
    }
    for (std::size_t i = 1; i < directories_.size(); ++i) {
      if (system::IsInsideResolved(*resolved, directories_[i])) return true;
    }
    return false;
  }

 private:
  const PathScope& scope_;
  std::string working_directory_;
  std::vector<std::string> directories_;
  bool added_asked_ = false;
};

bool WordIsPlain(std::string_view text, const ShellWord& word) {
  return IsPlainWord(text.substr(word.begin, word.end - word.begin)) && !HasRiskyStart(word.text) &&
         !HasInnerParent(word.text);
}

bool CommandMayBeWrapped(std::string_view text, const ShellCommand& command, ScopeCheck& scope) {
  if (command.words.empty() || command.ProgramIndex() != 0) return false;
  for (const ShellWord& word : command.words) {
    if (!WordIsPlain(text, word)) return false;
  }
  const ShellWord& program = command.words.front();
  if (program.quoted) return false;
  const WrappedProgram* entry = FindWrappedProgram(program.text);
  if (entry == nullptr) return false;
  for (const ShellRedirection& redirection : command.redirections) {
    if (!IsHarmless(redirection)) return false;
  }
  std::vector<std::string_view> arguments;
  for (std::size_t i = 1; i < command.words.size(); ++i) arguments.push_back(command.words[i].text);
  const std::optional<std::vector<std::string_view>> paths = ReadArguments(*entry, arguments);
  if (!paths) return false;
  for (std::string_view path : *paths) {
    // An empty word names no file.
    if (!path.empty() && !scope.Contains(path)) return false;
  }
  return true;
}

bool IsWrappableJoin(std::string_view op) {
  return op.empty() || op == "&&" || op == "||" || op == ";" || op == "|";
}

// The texts of a word that may be read as a path.
std::vector<std::string_view> CandidateTexts(std::string_view text) {
  std::vector<std::string_view> out;
  if (text.empty() || text == "-" || text == "--") return out;
  const std::size_t equals = text.find('=');
  if (text[0] == '-') {
    if (text.size() > 2 && text[1] != '-') out.push_back(text.substr(2));  // -f../x
  } else {
    out.push_back(text);
  }
  if (equals != std::string_view::npos) out.push_back(text.substr(equals + 1));
  std::erase_if(out, [](std::string_view candidate) { return candidate.empty(); });
  return out;
}

}  // namespace

bool MayWrap(std::string_view text, const ShellLine& line, const PathScope& scope) {
  if (line.opaque || line.commands.empty() || !IsPlainText(text)) return false;
  if (!line.trailing.empty() && line.trailing != ";") return false;
  ScopeCheck check(scope);
  if (check.working_directory().empty()) return false;
  for (const ShellCommand& command : line.commands) {
    if (!IsWrappableJoin(command.joined_by) || !CommandMayBeWrapped(text, command, check))
      return false;
  }
  return true;
}

std::vector<std::string> PathArguments(const ShellCommand& command,
                                       const std::string& working_directory) {
  std::vector<std::string> paths;
  for (std::size_t i = command.ProgramIndex() + 1; i < command.words.size(); ++i) {
    for (std::string_view candidate : CandidateTexts(command.words[i].text)) {
      paths.push_back(candidate.starts_with('/')
                          ? std::string(candidate)
                          : working_directory + "/" + std::string(candidate));
    }
  }
  return paths;
}

}  // namespace drov::infrastructure::rewrite

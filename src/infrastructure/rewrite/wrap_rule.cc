#include "infrastructure/rewrite/wrap_rule.h"

#include <glob.h>

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "infrastructure/rewrite/wrapped_programs.h"
#include "infrastructure/system/regular_file.h"
#include "infrastructure/system/resolved_path.h"

namespace drov::infrastructure::rewrite {

namespace {

namespace fs = std::filesystem;
using common::ShellCommand;
using common::ShellLine;
using common::ShellRedirection;
using common::ShellWord;
using domain::rewrite::PathScope;

// A glob matching more names than this is not looked through: the line passes.
constexpr std::size_t kMaxGlobMatches = 1000;

bool IsGlobChar(char c) { return c == '*' || c == '?' || c == '['; }

// Only what changes nothing the agent could check: errors merged into the
// output, or output thrown away.
bool IsHarmless(const ShellRedirection& redirection) {
  const ShellWord& target = redirection.target;
  if (target.quoted || target.expands || target.pattern || target.braces || target.tilde) return false;
  if (redirection.op == ">&") return redirection.fd == 2 && target.text == "1";
  if (redirection.op == ">") {
    return (!redirection.fd || *redirection.fd == 1 || *redirection.fd == 2) && target.text == "/dev/null";
  }
  return false;
}

// A word whose value only the agent's shell knows, or that expands to
// several words in ways this reading does not follow.
bool Expands(const ShellWord& word) {
  return word.expands || word.tilde || word.braces || (word.pattern && word.quoted);
}

std::string Normal(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

std::string Absolute(std::string_view text, const std::string& working_directory) {
  const fs::path path(text);
  return Normal(path.is_absolute() ? path : fs::path(working_directory) / path);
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
    if (text[0] == '@') out.push_back(text.substr(1));  // a compiler's response file
  }
  if (equals != std::string_view::npos) out.push_back(text.substr(equals + 1));
  std::erase_if(out, [](std::string_view candidate) { return candidate.empty(); });
  return out;
}

// A glob component that may match `.` or `..`: one starting with a dot, or
// with a bracket expression that might stand for one.
bool MayMatchDotEntry(std::string_view pattern) {
  std::size_t start = 0;
  while (start <= pattern.size()) {
    std::size_t slash = pattern.find('/', start);
    if (slash == std::string_view::npos) slash = pattern.size();
    const std::string_view component = pattern.substr(start, slash - start);
    const bool globs = component.find_first_of("*?[") != std::string_view::npos;
    if (globs && !component.empty() && (component[0] == '.' || component[0] == '[')) return true;
    start = slash + 1;
  }
  return false;
}

std::string EscapeForGlob(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (IsGlobChar(c) || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The paths a glob word matches, or none when there are too many to look at.
std::optional<std::vector<std::string>> GlobMatches(std::string_view pattern, const std::string& working_directory) {
  std::string absolute(pattern);
  if (!pattern.starts_with('/')) absolute = EscapeForGlob(working_directory) + "/" + std::string(pattern);
  glob_t found{};
  const int status = ::glob(absolute.c_str(), GLOB_NOSORT, nullptr, &found);
  std::optional<std::vector<std::string>> matches(std::in_place);
  if (status == 0) {
    if (found.gl_pathc > kMaxGlobMatches) {
      matches.reset();
    } else {
      for (std::size_t i = 0; i < found.gl_pathc; ++i) matches->push_back(Normal(found.gl_pathv[i]));
    }
  }
  ::globfree(&found);
  return matches;
}

// The working directory of a scope: its own, else this process's.
std::string ScopeWorkingDirectory(const PathScope& scope) {
  if (!scope.working_directory.empty()) return Normal(fs::path(scope.working_directory));
  std::error_code error;
  return Normal(fs::current_path(error));
}

/// The scope's directories, each lexically and with its links resolved; the
/// added ones asked for once, on first need.
class ScopeCheck {
 public:
  explicit ScopeCheck(const PathScope& scope)
      : scope_(scope), working_directory_(ScopeWorkingDirectory(scope)) {
    directories_.push_back(Directory(working_directory_));
  }

  const std::string& working_directory() const { return working_directory_; }

  bool Contains(const std::string& path) {
    if (Within(path, directories_.front())) return true;
    if (!added_asked_) {
      added_asked_ = true;
      if (scope_.added_directories) {
        for (const std::string& directory : scope_.added_directories()) {
          directories_.push_back(Directory(Absolute(directory, working_directory_)));
        }
      }
    }
    for (std::size_t i = 1; i < directories_.size(); ++i) {
      if (Within(path, directories_[i])) return true;
    }
    return false;
  }

 private:
  struct Known {
    std::string lexical;
    std::optional<std::string> real;
  };

  static Known Directory(std::string lexical) {
    std::optional<std::string> real = system::RealPath(lexical);
    if (real) real = Normal(*real);
    return {std::move(lexical), std::move(real)};
  }

  // Lexically inside, and inside once links are resolved.
  static bool Within(const std::string& path, const Known& directory) {
    if (!system::IsInsideResolved(Normal(path), directory.lexical) || !directory.real) return false;
    const std::optional<std::string> real_path = system::ResolvePath(path);
    return real_path && system::IsInsideResolved(*real_path, *directory.real);
  }

  const PathScope& scope_;
  std::string working_directory_;
  std::vector<Known> directories_;
  bool added_asked_ = false;
};

bool ProgramFits(const ShellCommand& command) {
  if (command.words.empty() || command.ProgramIndex() != 0) return false;
  const ShellWord& program = command.words.front();
  if (program.quoted || program.pattern || Expands(program)) return false;
  const WrappedProgram* entry = FindWrappedProgram(program.text);
  if (entry == nullptr) return false;
  std::vector<std::string_view> arguments;
  for (std::size_t i = 1; i < command.words.size(); ++i) arguments.push_back(command.words[i].text);
  return ArgumentsFit(*entry, arguments);
}

// The paths of one argument word: its candidate texts and, for a glob, what
// it matches. None when a glob cannot be looked through.
std::optional<std::vector<std::string>> WordPaths(const ShellWord& word, const std::string& working_directory) {
  std::vector<std::string> paths;
  // Kept as written, `..` and all: the kernel follows a link before it
  // applies the `..` after it, so collapsing the text first would judge
  // another file.
  for (std::string_view text : CandidateTexts(word.text)) {
    paths.push_back(text.starts_with('/') ? std::string(text) : working_directory + "/" + std::string(text));
  }
  if (word.pattern) {
    if (MayMatchDotEntry(word.text)) return std::nullopt;
    std::optional<std::vector<std::string>> matches = GlobMatches(word.text, working_directory);
    if (!matches) return std::nullopt;
    paths.insert(paths.end(), matches->begin(), matches->end());
  }
  return paths;
}

bool CommandMayBeWrapped(const ShellCommand& command, ScopeCheck& scope) {
  if (!ProgramFits(command)) return false;
  for (const ShellRedirection& redirection : command.redirections) {
    if (!IsHarmless(redirection)) return false;
  }
  for (std::size_t i = 1; i < command.words.size(); ++i) {
    const ShellWord& word = command.words[i];
    if (Expands(word)) return false;
    std::optional<std::vector<std::string>> paths = WordPaths(word, scope.working_directory());
    if (!paths) return false;
    for (const std::string& path : *paths) {
      if (!scope.Contains(path)) return false;
    }
  }
  return true;
}

bool IsWrappableJoin(std::string_view op) { return op.empty() || op == "&&" || op == "||" || op == ";" || op == "|"; }

}  // namespace

bool MayWrap(const ShellLine& line, const PathScope& scope) {
  if (line.opaque || line.commands.empty()) return false;
  if (!line.trailing.empty() && line.trailing != ";" && line.trailing != "\n") return false;
  ScopeCheck check(scope);
  if (!fs::path(check.working_directory()).is_absolute()) return false;
  for (const ShellCommand& command : line.commands) {
    if (!IsWrappableJoin(command.joined_by) || !CommandMayBeWrapped(command, check)) return false;
  }
  return true;
}

std::vector<std::string> PathArguments(const ShellCommand& command, const std::string& working_directory) {
  std::vector<std::string> paths;
  for (std::size_t i = command.ProgramIndex() + 1; i < command.words.size(); ++i) {
    std::optional<std::vector<std::string>> word_paths = WordPaths(command.words[i], working_directory);
    if (word_paths) paths.insert(paths.end(), word_paths->begin(), word_paths->end());
  }
  return paths;
}

}  // namespace drov::infrastructure::rewrite

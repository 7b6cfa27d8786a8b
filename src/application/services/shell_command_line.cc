#include "application/services/shell_command_line.h"

#include <optional>
#include <string_view>

#include "common/text.h"

namespace drov::application::services {

namespace {

using domain::rewrite::ShellToken;
using domain::rewrite::TokenKind;

/// Builtins and reserved words: a program of one of these names means
/// something only a shell can do (change its own directory, set a variable,
/// open a compound command), whatever files PATH holds.
constexpr std::string_view kShellWords[] = {
    "!",        ".",         ":",        "[[",       "]]",      "alias",   "bg",      "bind",
    "break",    "builtin",   "caller",   "case",     "cd",      "command", "compgen", "complete",
    "continue", "coproc",    "declare",  "dirs",     "disown",  "do",      "done",    "elif",
    "else",     "enable",    "esac",     "eval",     "exec",    "exit",    "export",  "fc",
    "fg",       "fi",        "for",      "function", "getopts", "hash",    "help",    "history", "if",
    "in",       "jobs",      "let",      "local",    "logout",  "mapfile", "popd",    "pushd",
    "read",     "readarray", "readonly", "return",   "select",  "set",     "shift",   "shopt",
    "source",   "suspend",   "then",     "time",     "times",   "trap",    "type",    "typeset",
    "ulimit",   "umask",     "unalias",  "unset",    "until",   "wait",    "while",   "{",
    "}",
};

bool IsWordToken(const ShellToken& token) {
  return token.kind == TokenKind::Arg || token.kind == TokenKind::QuotedArg;
}

/// The inside of a quoted token, or nothing when its closing quote is
/// missing. Boundaries follow the lexer: a backslash takes the next
/// character along.
std::optional<std::string_view> QuotedInside(std::string_view value) {
  const char quote = value[0];
  for (std::size_t i = 1; i < value.size(); ++i) {
    if (value[i] == '\\') {
      ++i;
    } else if (value[i] == quote) {
      if (i + 1 == value.size()) return value.substr(1, i - 1);
      return std::nullopt;  // cannot happen for a lexer token
    }
  }
  return std::nullopt;
}

/// Byte length of the UTF-8 character at `i` (1 for a broken sequence).
std::size_t CharLength(std::string_view text, std::size_t i) {
  const std::size_t length = common::DecodeUtf8At(text, i).length;
  return length == 0 ? 1 : length;
}

void AppendUnquoted(std::string_view value, std::string& word) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const std::size_t length = CharLength(value, i + 1);
      word.append(value.substr(i + 1, length));
      i += length;
    } else {
      word += value[i];
    }
  }
}

bool EscapableInDoubleQuotes(char c) {
  return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n';
}

void AppendDoubleQuoted(std::string_view inside, std::string& word) {
  for (std::size_t i = 0; i < inside.size(); ++i) {
    if (inside[i] == '\\' && i + 1 < inside.size() && EscapableInDoubleQuotes(inside[i + 1])) {
      if (inside[i + 1] != '\n') word += inside[i + 1];  // backslash-newline joins lines
      ++i;
    } else {
      word += inside[i];
    }
  }
}

void AppendQuoted(std::string_view value, std::string& word) {
  std::string_view inside = QuotedInside(value).value_or(value.substr(1));
  if (value[0] == '\'') {
    word.append(inside);
  } else {
    AppendDoubleQuoted(inside, word);
  }
}

/// Unescaped characters of a bare word that a shell would act on. A
/// backslash that ends the token escapes what the lexer put in the next token
/// (a blank, a quote), which only the shell reads right.
bool BareWordNeedsShell(std::string_view value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    switch (value[i]) {
      case '\\':
        if (i + 1 == value.size()) return true;
        ++i;
        break;
      case '*':
      case '?':
      case '[':
      case '{':
      case '}':
      case '(':
      case ')':
        return true;
      default:
        break;
    }
  }
  return false;
}

bool QuotedPartNeedsShell(std::string_view value) {
  const std::optional<std::string_view> inside = QuotedInside(value);
  if (!inside) return true;  // the shell reports the missing quote
  if (value[0] == '\'') return inside->find('\\') != std::string_view::npos;
  for (std::size_t i = 0; i < inside->size(); ++i) {
    const char c = (*inside)[i];
    if (c == '\\') {
      ++i;
    } else if (c == '$' || c == '`') {
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsShellBuiltinWord(std::string_view word) {
  for (std::string_view shell_word : kShellWords) {
    if (word == shell_word) return true;
  }
  return false;
}

bool IsAssignmentWord(std::string_view word) {
  const std::size_t equals = word.find('=');
  if (equals == std::string_view::npos || equals == 0) return false;
  for (std::size_t i = 0; i < equals; ++i) {
    const char c = word[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

bool NeedsShell(const std::vector<ShellToken>& tokens) {
  bool word_start = true;
  bool first_word = true;
  for (const ShellToken& token : tokens) {
    switch (token.kind) {
      case TokenKind::Operator:
      case TokenKind::Pipe:
      case TokenKind::Redirect:
      case TokenKind::Shellism:
        return true;
      case TokenKind::Whitespace:
        // A newline separates commands; other white space than blanks and
        // tabs (a no-break space, a carriage return) is no separator to the
        // shell, so the words would differ.
        if (token.value.find_first_not_of(" \t") != std::string::npos) return true;
        if (!word_start) first_word = false;
        word_start = true;
        continue;
      case TokenKind::QuotedArg:
        if (QuotedPartNeedsShell(token.value)) return true;
        break;
      case TokenKind::Arg:
        if (BareWordNeedsShell(token.value)) return true;
        if (word_start && (token.value[0] == '~' || token.value[0] == '#')) return true;
        if (word_start && first_word && IsAssignmentWord(token.value)) return true;
        break;
    }
    word_start = false;
  }
  const std::vector<std::string> words = BuildPosixWords(tokens);
  return !words.empty() && IsShellBuiltinWord(words.front());
}

std::vector<std::string> BuildPosixWords(const std::vector<ShellToken>& tokens) {
  std::vector<std::string> words;
  std::optional<std::string> word;
  for (const ShellToken& token : tokens) {
    if (!IsWordToken(token)) {
      if (word) words.push_back(std::move(*word));
      word.reset();
      continue;
    }
    if (!word) word.emplace();
    if (token.kind == TokenKind::QuotedArg) {
      AppendQuoted(token.value, *word);
    } else {
      AppendUnquoted(token.value, *word);
    }
  }
  if (word) words.push_back(std::move(*word));
  return words;
}

}  // namespace drov::application::services

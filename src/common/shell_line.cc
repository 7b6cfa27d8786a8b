#include "common/shell_line.h"

#include <array>

namespace drov::common {

namespace {

constexpr std::array<std::string_view, 22> kReservedWords = {
    "!",    "[[",   "]]",    "{",      "}",      "case",  "coproc", "do",
    "done", "elif", "else",  "esac",   "fi",     "for",   "function", "if",
    "in",   "select", "then", "time",  "until",  "while"};

// bash's reserved words, which open or close compound commands when they
// stand where a command's first word does.
bool IsShellReservedWord(std::string_view word) {
  for (std::string_view reserved : kReservedWords) {
    if (word == reserved) return true;
  }
  return false;
}

// Builtins and reserved words: a program of one of these names means
// something only a shell can do (change its own directory, set a variable,
// open a compound command), whatever files PATH holds.
constexpr std::string_view kShellBuiltins[] = {
    "!",        ".",       ":",         "[[",       "]]",      "alias",   "bg",      "bind",
    "break",    "builtin", "caller",    "case",     "cd",      "command", "compgen", "complete",
    "continue", "coproc",  "declare",   "dirs",     "disown",  "do",      "done",    "elif",
    "else",     "enable",  "esac",      "eval",     "exec",    "exit",    "export",  "fc",
    "fg",       "fi",      "for",       "function", "getopts", "hash",    "help",    "history",
    "if",       "in",      "jobs",      "let",      "local",   "logout",  "mapfile", "popd",
    "pushd",    "read",    "readarray", "readonly", "return",  "select",  "set",     "shift",
    "shopt",    "source",  "suspend",   "then",     "time",    "times",   "trap",    "type",
    "typeset",  "ulimit",  "umask",     "unalias",  "unset",   "until",   "wait",    "while",
    "{",        "}",
};

// Longer operators first, so that `&&` is never read as two `&`.
constexpr std::array<std::string_view, 12> kRedirectionOps = {"<<<", "<<-", "&>>", "<<", "<>", "<&",
                                                              ">>",  ">|",  ">&",  "&>", "<",  ">"};
constexpr std::array<std::string_view, 10> kControlOps = {";;&", "&&", "||", ";;", ";&", "|&",
                                                          ";",   "|",  "&",  "\n"};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The characters that end an unquoted word.
bool IsMetacharacter(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '|':
    case '&':
    case ';':
    case '<':
    case '>':
    case '(':
    case ')':
      return true;
    default:
      return false;
  }
}

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

// `$` followed by one of these is an expansion: a name, a positional or a
// special parameter.
bool StartsParameter(char c) {
  return IsNameStart(c) || IsDigit(c) || c == '@' || c == '*' || c == '#' || c == '?' || c == '$' ||
         c == '!' || c == '-';
}

// NAME=value or NAME+=value, the name written plainly.
bool LooksLikeAssignment(std::string_view raw) {
  if (raw.empty() || !IsNameStart(raw[0])) return false;
  std::size_t i = 1;
  while (i < raw.size() && IsNameChar(raw[i])) ++i;
  if (i < raw.size() && raw[i] == '=') return true;
  return i + 1 < raw.size() && raw[i] == '+' && raw[i + 1] == '=';
}

template <std::size_t N>
std::string_view MatchOp(std::string_view rest, const std::array<std::string_view, N>& ops) {
  for (std::string_view op : ops) {
    if (rest.starts_with(op)) return op;
  }
  return {};
}

/// One pass over the line. Every method that meets something the reading
/// does not follow sets `opaque_` and the pass stops.
class Reader {
 public:
  explicit Reader(std::string_view line) : line_(line) {}

  ShellLine Read() {
    ShellLine out;
    std::string pending;  // the operator before the next command
    std::optional<ShellCommand> current;
    while (!opaque_) {
      SkipBlanks();
      if (pos_ >= line_.size()) break;
      const char c = line_[pos_];
      if (c == '#' ) {
        // A comment: a word cannot start here, so this begins one.
        while (pos_ < line_.size() && line_[pos_] != '\n') ++pos_;
        continue;
      }
      if (c == '(' || c == ')') return Opaque(std::move(out));
      if (IsRedirectionStart()) {
        if (!current) current = StartCommand();
        ReadRedirection(*current);
        continue;
      }
      if (const std::string_view op = MatchOp(line_.substr(pos_), kControlOps); !op.empty()) {
        pos_ += op.size();
        if (op == ";;" || op == ";&" || op == ";;&") return Opaque(std::move(out));
        if (!current) {
          // Blank lines between commands, and after an operator that waits
          // for its right-hand side, are nothing; any other operator with no
          // command before it is a syntax error.
          if (op == "\n") continue;
          return Opaque(std::move(out));
        }
        current->joined_by = std::move(pending);
        out.commands.push_back(std::move(*current));
        current.reset();
        pending = std::string(op);
        continue;
      }
      if (!current) current = StartCommand();
      ReadCommandWord(*current);
    }
    if (opaque_) return Opaque(std::move(out));
    if (current) {
      current->joined_by = std::move(pending);
      out.commands.push_back(std::move(*current));
    } else if (pending == "&&" || pending == "||" || pending == "|" || pending == "|&") {
      return Opaque(std::move(out));  // the line stops where a command must follow
    } else {
      out.trailing = std::move(pending);
    }
    return out;
  }

 private:
  ShellLine Opaque(ShellLine out) {
    out.opaque = true;
    return out;
  }

  ShellCommand StartCommand() const {
    ShellCommand command;
    command.begin = pos_;
    return command;
  }

  // Blanks and line continuations; a line break is an operator.
  void SkipBlanks() {
    while (pos_ < line_.size()) {
      if (IsBlank(line_[pos_])) {
        ++pos_;
      } else if (line_.substr(pos_).starts_with("\\\n")) {
        pos_ += 2;
      } else {
        break;
      }
    }
  }

  // A redirection operator here, with or without a descriptor number.
  bool IsRedirectionStart() const {
    std::size_t at = pos_;
    while (at < line_.size() && IsDigit(line_[at])) ++at;
    if (at < line_.size() && (line_[at] == '<' || line_[at] == '>')) return true;
    return at == pos_ && !MatchOp(line_.substr(pos_), kRedirectionOps).empty();
  }

  void ReadRedirection(ShellCommand& command) {
    ShellRedirection redirection;
    const std::size_t digits = pos_;
    while (pos_ < line_.size() && IsDigit(line_[pos_])) ++pos_;
    if (pos_ > digits) {
      const std::string_view number = line_.substr(digits, pos_ - digits);
      if (number.size() > 4) return SetOpaque();
      redirection.fd = std::stoi(std::string(number));
    }
    const std::string_view op = MatchOp(line_.substr(pos_), kRedirectionOps);
    pos_ += op.size();
    // Here-documents take the lines that follow; `<(` and `>(` are process
    // substitutions.
    if (op == "<<" || op == "<<-") return SetOpaque();
    if ((op == "<" || op == ">") && pos_ < line_.size() && line_[pos_] == '(') return SetOpaque();
    redirection.op = std::string(op);
    SkipBlanks();
    if (pos_ >= line_.size() || IsMetacharacter(line_[pos_])) return SetOpaque();
    if (!ReadWord(redirection.target)) return;
    command.redirections.push_back(std::move(redirection));
    command.end = pos_;
  }

  void ReadCommandWord(ShellCommand& command) {
    ShellWord word;
    if (!ReadWord(word)) return;
    const std::size_t program = command.ProgramIndex();
    const bool before_program = program == command.words.size();
    if (before_program) {
      word.assignment = LooksLikeAssignment(line_.substr(word.begin, word.end - word.begin));
      if (!word.assignment && !word.quoted && IsShellReservedWord(word.text)) return SetOpaque();
    }
    command.words.push_back(std::move(word));
    command.end = pos_;
  }

  // One word from here to the next unquoted metacharacter. False when the
  // reading stops inside it.
  bool ReadWord(ShellWord& word) {
    word.begin = pos_;
    bool after_separator = true;  // at the start, or after an unquoted `=` or `:`
    while (pos_ < line_.size() && !opaque_) {
      const char c = line_[pos_];
      if (IsMetacharacter(c)) break;
      bool separator = false;
      switch (c) {
        case '\\':
          if (pos_ + 1 >= line_.size()) return SetOpaque(), false;
          word.quoted = true;
          if (line_[pos_ + 1] != '\n') word.text += line_[pos_ + 1];
          pos_ += 2;
          break;
        case '\'': {
          const std::size_t close = line_.find('\'', pos_ + 1);
          if (close == std::string_view::npos) return SetOpaque(), false;
          word.quoted = true;
          word.text.append(line_.substr(pos_ + 1, close - pos_ - 1));
          pos_ = close + 1;
          break;
        }
        case '"':
          word.quoted = true;
          ++pos_;
          ReadDoubleQuoted(word);
          break;
        case '`':
          return SetOpaque(), false;
        case '$':
          ReadDollar(word, /*in_double_quotes=*/false);
          break;
        default:
          if (c == '*' || c == '?' || c == '[') word.pattern = true;
          if (c == '{' || c == '}') word.braces = true;
          if (c == '~' && after_separator) word.tilde = true;
          separator = c == '=' || c == ':';
          word.text += c;
          ++pos_;
          break;
      }
      after_separator = separator;
    }
    word.end = pos_;
    return !opaque_;
  }

  // After the opening quote, up to and over the closing one.
  void ReadDoubleQuoted(ShellWord& word) {
    while (pos_ < line_.size() && !opaque_) {
      const char c = line_[pos_];
      if (c == '"') {
        ++pos_;
        return;
      }
      if (c == '\\' && pos_ + 1 < line_.size()) {
        const char next = line_[pos_ + 1];
        if (next == '$' || next == '`' || next == '"' || next == '\\') {
          word.text += next;
          pos_ += 2;
          continue;
        }
        if (next == '\n') {
          pos_ += 2;
          continue;
        }
      }
      if (c == '`') return SetOpaque();
      if (c == '$') {
        ReadDollar(word, /*in_double_quotes=*/true);
        continue;
      }
      word.text += c;
      ++pos_;
    }
    SetOpaque();  // unterminated
  }

  // A `$` at pos_: an expansion, kept as written, or a plain dollar sign.
  void ReadDollar(ShellWord& word, bool in_double_quotes) {
    const char next = pos_ + 1 < line_.size() ? line_[pos_ + 1] : '\0';
    // Command or arithmetic substitution, and bash's older `$[…]` arithmetic.
    if (next == '(' || next == '[') return SetOpaque();
    const std::size_t start = pos_;
    if (next == '{') {
      if (!SkipBraced()) return;
    } else if (!in_double_quotes && (next == '\'' || next == '"')) {
      // $'…' (ANSI-C quoting) and $"…" (translated): expansions of bash's.
      word.quoted = true;
      ++pos_;
      if (next == '"') {
        ShellWord inner;
        ++pos_;
        ReadDoubleQuoted(inner);
        if (opaque_) return;
      } else if (!SkipAnsiQuoted()) {
        return;
      }
    } else if (StartsParameter(next)) {
      pos_ += 2;
      if (IsNameStart(next)) {
        while (pos_ < line_.size() && IsNameChar(line_[pos_])) ++pos_;
      }
    } else {
      word.text += '$';
      ++pos_;
      return;
    }
    word.expands = true;
    word.text.append(line_.substr(start, pos_ - start));
  }

  // `${…}` from its `$` to over the matching brace.
  bool SkipBraced() {
    int depth = 0;
    pos_ += 1;
    while (pos_ < line_.size()) {
      const char c = line_[pos_];
      if (c == '\\') {
        pos_ += 2;
        continue;
      }
      if (c == '`' || (c == '$' && pos_ + 1 < line_.size() && line_[pos_ + 1] == '(')) break;
      if (c == '\'' || c == '"') {
        const std::size_t close = line_.find(c, pos_ + 1);
        if (close == std::string_view::npos) break;
        pos_ = close + 1;
        continue;
      }
      ++pos_;
      if (c == '{') ++depth;
      if (c == '}' && --depth == 0) return true;
    }
    SetOpaque();
    return false;
  }

  // `'…'` after `$`, backslash escapes included, to over the closing quote.
  bool SkipAnsiQuoted() {
    ++pos_;
    while (pos_ < line_.size()) {
      if (line_[pos_] == '\\') {
        pos_ += 2;
        continue;
      }
      if (line_[pos_++] == '\'') return true;
    }
    SetOpaque();
    return false;
  }

  void SetOpaque() { opaque_ = true; }

  std::string_view line_;
  std::size_t pos_ = 0;
  bool opaque_ = false;
};

}  // namespace

std::size_t ShellCommand::ProgramIndex() const {
  std::size_t i = 0;
  while (i < words.size() && words[i].assignment) ++i;
  return i;
}

std::vector<std::string> ShellCommand::WordTexts() const {
  std::vector<std::string> texts;
  for (const ShellWord& word : words) texts.push_back(word.text);
  return texts;
}

std::optional<std::vector<std::string>> ShellLine::SingleCommandWords() const {
  if (opaque || commands.size() != 1 || !trailing.empty() || !commands.front().redirections.empty()) {
    return std::nullopt;
  }
  return commands.front().WordTexts();
}

std::vector<ShellSegment> ShellLine::Segments() const {
  std::vector<ShellSegment> segments;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const ShellCommand& command = commands[i];
    if (segments.empty() || command.joined_by != "|") segments.push_back({i, 0, command.begin, command.end});
    ++segments.back().count;
    segments.back().end = command.end;
  }
  return segments;
}

ShellLine ParseShellLine(std::string_view line) { return Reader(line).Read(); }

bool IsShellBuiltin(std::string_view word) {
  for (std::string_view builtin : kShellBuiltins) {
    if (word == builtin) return true;
  }
  return false;
}

}  // namespace drov::common

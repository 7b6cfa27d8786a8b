#include "infrastructure/hooks/codex_exec_policy.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/shell_line.h"
#include "infrastructure/system/resolved_path.h"

namespace drov::infrastructure::hooks {
namespace {

namespace fs = std::filesystem;

// The few token kinds of the rules language (a Starlark dialect) that a
// prefix_rule call is made of.
struct Token {
  enum class Kind { kString, kPunct, kName, kOther } kind;
  std::string text;
};

// Splits the text into tokens; nullopt for an unclosed string.
std::optional<std::vector<Token>> Tokenize(std::string_view text) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"' || c == '\'') {
      std::string value;
      ++i;
      for (;;) {
        if (i >= text.size() || text[i] == '\n') return std::nullopt;
        if (text[i] == c) break;
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i++];
      }
      ++i;
      tokens.push_back({Token::Kind::kString, std::move(value)});
    } else if (std::string_view("[](),=").find(c) != std::string_view::npos) {
      tokens.push_back({Token::Kind::kPunct, std::string(1, c)});
      ++i;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      size_t end = i;
      while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
      tokens.push_back({Token::Kind::kName, std::string(text.substr(i, end - i))});
      i = end;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else {
      tokens.push_back({Token::Kind::kOther, std::string(1, c)});
      ++i;
    }
  }
  return tokens;
}

class RuleReader {
 public:
  explicit RuleReader(const std::vector<Token>& tokens) : tokens_(tokens) {}

  bool AtPunct(std::string_view p) const {
    return at_ < tokens_.size() && tokens_[at_].kind == Token::Kind::kPunct && tokens_[at_].text == p;
  }

  // A list of words, each a string or a list of alternative strings.
  std::optional<std::vector<CodexExecPolicy::Word>> Pattern() {
    if (!Take("[")) return std::nullopt;
    std::vector<CodexExecPolicy::Word> words;
    while (!AtPunct("]")) {
      if (at_ < tokens_.size() && tokens_[at_].kind == Token::Kind::kString) {
        words.push_back({tokens_[at_++].text});
      } else if (Take("[")) {
        CodexExecPolicy::Word alternatives;
        while (!AtPunct("]")) {
          if (at_ >= tokens_.size() || tokens_[at_].kind != Token::Kind::kString) return std::nullopt;
          alternatives.push_back(tokens_[at_++].text);
          if (!Take(",")) break;
        }
        if (!Take("]") || alternatives.empty()) return std::nullopt;
        words.push_back(std::move(alternatives));
      } else {
        return std::nullopt;
      }
      if (!Take(",")) break;
    }
    if (!Take("]") || words.empty()) return std::nullopt;
    return words;
  }

  // Passes over one argument value, brackets balanced.
  bool SkipValue() {
    int depth = 0;
    while (at_ < tokens_.size()) {
      const Token& token = tokens_[at_];
      if (token.kind == Token::Kind::kPunct) {
        if (token.text == "[" || token.text == "(") ++depth;
        if (token.text == "]" || token.text == ")") {
          if (depth == 0) return true;
          --depth;
        }
        if (token.text == "," && depth == 0) return true;
      }
      ++at_;
    }
    return false;
  }

  bool Take(std::string_view p) {
    if (!AtPunct(p)) return false;
    ++at_;
    return true;
  }

  // Every call of the file: false when one cannot be understood. A rules
  // file holds only calls; prefix_rule decides commands, host_executable
  // names where a program lives (Drov wraps only programs named plainly)
  // and network_rule decides hosts, not commands.
  bool ReadAll(std::vector<std::vector<CodexExecPolicy::Word>>& patterns) {
    while (at_ < tokens_.size()) {
      const Token& token = tokens_[at_++];
      if (token.kind != Token::Kind::kName || !Take("(")) return false;
      if (token.text == "prefix_rule") {
        if (!ReadPrefixRule(patterns)) return false;
      } else if (token.text == "host_executable" || token.text == "network_rule") {
        if (!SkipArguments()) return false;
      } else {
        return false;
      }
    }
    return true;
  }

 private:
  bool ReadPrefixRule(std::vector<std::vector<CodexExecPolicy::Word>>& patterns) {
    std::optional<std::vector<CodexExecPolicy::Word>> pattern;
    while (!Take(")")) {
      if (at_ + 1 >= tokens_.size() || tokens_[at_].kind != Token::Kind::kName ||
          tokens_[at_ + 1].text != "=") {
        return false;
      }
      const std::string name = tokens_[at_].text;
      at_ += 2;
      if (name == "pattern") {
        pattern = Pattern();
        if (!pattern) return false;
      } else if (name == "decision") {
        if (at_ >= tokens_.size() || tokens_[at_].kind != Token::Kind::kString) return false;
        const std::string& decision = tokens_[at_++].text;
        if (decision != "allow" && decision != "prompt" && decision != "forbidden") return false;
      } else if (name == "justification" || name == "match" || name == "not_match") {
        if (!SkipValue()) return false;
      } else {
        return false;  // an argument that may change what the rule matches
      }
      Take(",");
    }
    if (!pattern) return false;
    // Every decision counts: "allow" lets the line run outside the sandbox
    // without asking, which a `drov …` form of it would not get either.
    patterns.push_back(std::move(*pattern));
    return true;
  }

  // Over a call's arguments to its closing parenthesis.
  bool SkipArguments() {
    while (!Take(")")) {
      if (!SkipValue()) return false;
      Take(",");
    }
    return true;
  }

  const std::vector<Token>& tokens_;
  size_t at_ = 0;
};

bool BeginsWith(const std::vector<std::string>& words, size_t from, const std::vector<CodexExecPolicy::Word>& pattern) {
  if (words.size() - from < pattern.size()) return false;
  for (size_t k = 0; k < pattern.size(); ++k) {
    std::string word = words[from + k];
    // A program named by its path counts as its name.
    if (k == 0) word = fs::path(word).filename().string();
    const CodexExecPolicy::Word& alternatives = pattern[k];
    const bool any = std::any_of(alternatives.begin(), alternatives.end(), [&](const std::string& alternative) {
      return alternative == words[from + k] || alternative == word;
    });
    if (!any) return false;
  }
  return true;
}

}  // namespace

std::optional<CodexExecPolicy> CodexExecPolicy::Parse(std::string_view text) {
  std::optional<std::vector<Token>> tokens = Tokenize(text);
  if (!tokens) return std::nullopt;
  CodexExecPolicy policy;
  if (!RuleReader(*tokens).ReadAll(policy.patterns_)) return std::nullopt;
  return policy;
}

std::vector<std::string> CodexExecPolicy::RulesFolders(const std::string& codex_home,
                                                       const std::string& working_directory) {
  std::vector<std::string> folders{(fs::path(codex_home) / "rules").string(),
                                   std::string(kSystemRulesFolder)};
  std::string directory = working_directory;
  while (true) {
    folders.push_back(directory == "/" ? "/.codex/rules" : directory + "/.codex/rules");
    if (directory == "/") break;
    const std::size_t slash = directory.rfind('/');
    directory = slash == 0 ? "/" : directory.substr(0, slash);
  }
  return folders;
}

std::optional<CodexExecPolicy> CodexExecPolicy::Load(const std::string& codex_home,
                                                     const std::string& working_directory) {
  const std::optional<std::string> resolved = system::ResolvePath(working_directory);
  if (!resolved) return std::nullopt;
  CodexExecPolicy policy;
  for (const std::string& folder : RulesFolders(codex_home, *resolved)) {
    if (!policy.AddFolder(folder)) return std::nullopt;
  }
  return policy;
}

bool CodexExecPolicy::AddFolder(const std::string& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) return !error;
  fs::directory_iterator it(folder, error);
  if (error) return false;
  for (const fs::directory_entry& entry : it) {
    if (entry.path().extension() != ".rules") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return false;
    std::optional<CodexExecPolicy> file = Parse(text.str());
    if (!file) return false;
    patterns_.insert(patterns_.end(), file->patterns_.begin(), file->patterns_.end());
  }
  return true;
}

bool CodexExecPolicy::Restricts(std::string_view command_line) const {
  if (patterns_.empty()) return false;
  const common::ShellLine line = common::ParseShellLine(command_line);
  if (line.opaque) return true;
  for (const common::ShellCommand& command : line.commands) {
    const std::vector<std::string> words = command.WordTexts();
    // Also past leading assignments (`LANG=C rm -rf x`).
    const size_t first = command.ProgramIndex();
    for (const std::vector<Word>& pattern : patterns_) {
      if (BeginsWith(words, 0, pattern) || (first > 0 && BeginsWith(words, first, pattern))) return true;
    }
  }
  return false;
}

}  // namespace drov::infrastructure::hooks

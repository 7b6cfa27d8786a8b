#include "infrastructure/hooks/codex_exec_policy.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/shell_line.h"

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

  // Every prefix_rule call: false when one cannot be understood.
  bool ReadAll(std::vector<std::vector<CodexExecPolicy::Word>>& patterns) {
    while (at_ < tokens_.size()) {
      const Token& token = tokens_[at_++];
      if (token.kind != Token::Kind::kName || token.text != "prefix_rule" || !Take("(")) continue;
      std::optional<std::vector<CodexExecPolicy::Word>> pattern;
      std::string decision = "allow";
      while (!Take(")")) {
        if (at_ + 1 >= tokens_.size() || tokens_[at_].kind != Token::Kind::kName || tokens_[at_ + 1].text != "=") {
          return false;
        }
        const std::string name = tokens_[at_].text;
        at_ += 2;
        if (name == "pattern") {
          pattern = Pattern();
          if (!pattern) return false;
        } else if (name == "decision") {
          if (at_ >= tokens_.size() || tokens_[at_].kind != Token::Kind::kString) return false;
          decision = tokens_[at_++].text;
        } else if (!SkipValue()) {
          return false;
        }
        Take(",");
      }
      if (!pattern) return false;
      // Every decision counts: "allow" lets the line run outside the sandbox
      // without asking, which a `drov …` form of it would not get either.
      patterns.push_back(std::move(*pattern));
    }
    return true;
  }

 private:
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

std::optional<CodexExecPolicy> CodexExecPolicy::Load(const std::string& codex_home) {
  CodexExecPolicy policy;
  std::error_code error;
  const fs::path folder = fs::path(codex_home) / "rules";
  if (!fs::exists(folder, error)) return error ? std::nullopt : std::optional<CodexExecPolicy>(policy);
  fs::directory_iterator it(folder, error);
  if (error) return std::nullopt;
  for (const fs::directory_entry& entry : it) {
    if (entry.path().extension() != ".rules") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    std::optional<CodexExecPolicy> file = Parse(text.str());
    if (!file) return std::nullopt;
    policy.patterns_.insert(policy.patterns_.end(), file->patterns_.begin(), file->patterns_.end());
  }
  return policy;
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

#include "infrastructure/rewrite/segment_text.h"

#include "common/shell_quote.h"

namespace drov::infrastructure::rewrite {

using domain::rewrite::ShellToken;
using domain::rewrite::TokenKind;

std::vector<std::string> WrittenWords(const std::vector<ShellToken>& tokens) {
  std::vector<std::string> words;
  bool in_word = false;
  for (const auto& token : tokens) {
    if (token.kind == TokenKind::Arg || token.kind == TokenKind::QuotedArg) {
      if (!in_word) words.emplace_back();
      words.back() += token.value;
      in_word = true;
    } else {
      in_word = false;
    }
  }
  return words;
}

std::string JoinValues(const std::vector<ShellToken>& tokens) {
  std::string text;
  for (const auto& token : tokens) text += token.value;
  return text;
}

std::string_view FirstArg(const std::vector<ShellToken>& tokens) {
  for (const auto& token : tokens) {
    if (token.kind == TokenKind::Arg) return token.value;
  }
  return {};
}

std::string WrapInDrovRun(std::string_view text) { return "drov -c " + common::PosixSingleQuote(text); }

}  // namespace drov::infrastructure::rewrite

#include "infrastructure/runner/shell_lexer.h"

#include <array>
#include <cstdint>

#include "common/text.h"

namespace drov::infrastructure::runner {

namespace {

using domain::rewrite::ShellToken;
using domain::rewrite::TokenKind;

// Longer entries first, so that a double arrow is never read as two single
// ones.
constexpr std::array<std::string_view, 3> kOperators = {"&&", "||", ";"};
constexpr std::array<std::string_view, 5> kRedirects = {"2>&1", ">>", "<<", ">", "<"};

bool EndsBareWord(char32_t c) {
  switch (c) {
    case '"':
    case '$':
    case '&':
    case '\'':
    case ';':
    case '<':
    case '>':
    case '`':
    case '|':
      return true;
    default:
      return common::IsWhiteSpace(c);
  }
}

/// Byte length of the quoted word that starts at `start` with a quote.
std::size_t QuotedLength(std::string_view line, std::size_t start) {
  const char quote = line[start];
  std::size_t i = start + 1;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '\\') {
      // The escaped character is taken along whatever it is; quote and
      // backslash are ASCII, so skipping one byte of a longer sequence is
      // harmless (its other bytes are never a quote).
      i = i + 2 < line.size() ? i + 2 : line.size();
      continue;
    }
    ++i;
    if (c == quote) break;
  }
  return i - start;
}

template <std::size_t N>
std::size_t MatchTable(std::string_view rest, const std::array<std::string_view, N>& table) {
  for (std::string_view entry : table) {
    if (rest.starts_with(entry)) return entry.size();
  }
  return 0;
}

}  // namespace

std::vector<ShellToken> ShellLexer::Lex(std::string_view line) const {
  std::vector<ShellToken> tokens;
  std::size_t pos = 0;
  std::size_t utf16_offset = 0;
  while (pos < line.size()) {
    const common::DecodedChar first = common::DecodeUtf8At(line, pos);
    const char32_t c = first.code_point;
    TokenKind kind;
    std::size_t length = 0;
    if (common::IsWhiteSpace(c)) {
      kind = TokenKind::Whitespace;
      std::size_t end = pos;
      for (common::DecodedChar next = first;
           next.length > 0 && common::IsWhiteSpace(next.code_point);
           next = common::DecodeUtf8At(line, end)) {
        end += next.length;
      }
      length = end - pos;
    } else if (c == '$' || c == '`') {
      return {ShellToken{TokenKind::Shellism, std::string(line), 0}};
    } else if (c == '"' || c == '\'') {
      kind = TokenKind::QuotedArg;
      length = QuotedLength(line, pos);
    } else if ((length = MatchTable(line.substr(pos), kOperators)) > 0) {
      kind = TokenKind::Operator;
    } else if ((length = MatchTable(line.substr(pos), kRedirects)) > 0) {
      kind = TokenKind::Redirect;
    } else if (c == '|') {
      kind = TokenKind::Pipe;
      length = 1;
    } else if (c == '&') {
      kind = TokenKind::Shellism;
      length = 1;
    } else {
      kind = TokenKind::Arg;
      std::size_t end = pos;
      for (common::DecodedChar next = first; next.length > 0 && !EndsBareWord(next.code_point);
           next = common::DecodeUtf8At(line, end)) {
        end += next.length;
      }
      length = end - pos;
    }
    const std::string_view value = line.substr(pos, length);
    tokens.push_back(ShellToken{kind, std::string(value), static_cast<std::int32_t>(utf16_offset)});
    utf16_offset += common::Utf16Length(value);
    pos += length;
  }
  return tokens;
}

}  // namespace drov::infrastructure::runner

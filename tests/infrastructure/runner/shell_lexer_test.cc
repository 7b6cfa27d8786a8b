#include "infrastructure/runner/shell_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"

namespace drov::infrastructure::runner {
namespace {

using domain::rewrite::ShellToken;
using domain::rewrite::TokenKind;

constexpr TokenKind kArg = TokenKind::Arg;
constexpr TokenKind kQuoted = TokenKind::QuotedArg;
constexpr TokenKind kOp = TokenKind::Operator;
constexpr TokenKind kPipe = TokenKind::Pipe;
constexpr TokenKind kRedirect = TokenKind::Redirect;
constexpr TokenKind kShellism = TokenKind::Shellism;
constexpr TokenKind kSpace = TokenKind::Whitespace;

struct Case {
  std::string line;
  std::vector<ShellToken> tokens;
};

std::string Describe(const std::vector<ShellToken>& tokens) {
  std::string text;
  for (const ShellToken& t : tokens) {
    text += "{" + std::to_string(static_cast<int>(t.kind)) + " '" + t.value + "' @" +
            std::to_string(t.offset) + "} ";
  }
  return text;
}

TEST(ShellLexerTest, TokenTable) {
  const std::vector<Case> cases = {
      {"", {}},
      {"   ", {{kSpace, "   ", 0}}},
      {"git status", {{kArg, "git", 0}, {kSpace, " ", 3}, {kArg, "status", 4}}},
      {"a&&b", {{kArg, "a", 0}, {kOp, "&&", 1}, {kArg, "b", 3}}},
      {"a||b", {{kArg, "a", 0}, {kOp, "||", 1}, {kArg, "b", 3}}},
      {"a|b", {{kArg, "a", 0}, {kPipe, "|", 1}, {kArg, "b", 2}}},
      {"a;b", {{kArg, "a", 0}, {kOp, ";", 1}, {kArg, "b", 2}}},
      {"sleep 5 &",
       {{kArg, "sleep", 0},
        {kSpace, " ", 5},
        {kArg, "5", 6},
        {kSpace, " ", 7},
        {kShellism, "&", 8}}},
      {"make 2>&1", {{kArg, "make", 0}, {kSpace, " ", 4}, {kRedirect, "2>&1", 5}}},
      {"make 2>err.txt",
       {{kArg, "make", 0},
        {kSpace, " ", 4},
        {kArg, "2", 5},
        {kRedirect, ">", 6},
        {kArg, "err.txt", 7}}},
      {"echo x >&2",
       {{kArg, "echo", 0},
        {kSpace, " ", 4},
        {kArg, "x", 5},
        {kSpace, " ", 6},
        {kRedirect, ">", 7},
        {kShellism, "&", 8},
        {kArg, "2", 9}}},
      {"cat <<EOF", {{kArg, "cat", 0}, {kSpace, " ", 3}, {kRedirect, "<<", 4}, {kArg, "EOF", 6}}},
      {"a >> log",
       {{kArg, "a", 0},
        {kSpace, " ", 1},
        {kRedirect, ">>", 2},
        {kSpace, " ", 4},
        {kArg, "log", 5}}},
      {"sort<in", {{kArg, "sort", 0}, {kRedirect, "<", 4}, {kArg, "in", 5}}},
      // A dollar sign or backquote outside quotes makes the whole line one token.
      {"echo $HOME", {{kShellism, "echo $HOME", 0}}},
      {"a=b$c", {{kShellism, "a=b$c", 0}}},
      {"git log `cat ref` && x", {{kShellism, "git log `cat ref` && x", 0}}},
      {"\"quoted\" then $x", {{kShellism, "\"quoted\" then $x", 0}}},
      // Inside quotes they are part of the quoted word.
      {"echo \"$HOME\" '`x`'",
       {{kArg, "echo", 0},
        {kSpace, " ", 4},
        {kQuoted, "\"$HOME\"", 5},
        {kSpace, " ", 12},
        {kQuoted, "'`x`'", 13}}},
      // A backslash takes the next character along, for both quote kinds.
      {"say \"a\\\"b\" c",
       {{kArg, "say", 0},
        {kSpace, " ", 3},
        {kQuoted, "\"a\\\"b\"", 4},
        {kSpace, " ", 10},
        {kArg, "c", 11}}},
      {"'it\\'s' x", {{kQuoted, "'it\\'s'", 0}, {kSpace, " ", 7}, {kArg, "x", 8}}},
      // Unterminated quotes run to the end, a final backslash included.
      {"echo \"open", {{kArg, "echo", 0}, {kSpace, " ", 4}, {kQuoted, "\"open", 5}}},
      {"echo 'ends\\", {{kArg, "echo", 0}, {kSpace, " ", 4}, {kQuoted, "'ends\\", 5}}},
      {"\"a\\", {{kQuoted, "\"a\\", 0}}},
      // A quote inside a word ends the word; the parts stay two tokens.
      {"pre\"quoted\"post", {{kArg, "pre", 0}, {kQuoted, "\"quoted\"", 3}, {kArg, "post", 11}}},
      {"(cd src)", {{kArg, "(cd", 0}, {kSpace, " ", 3}, {kArg, "src)", 4}}},
      {"ls *.log ~/x {a,b} #c !x =y a\\b",
       {{kArg, "ls", 0},
        {kSpace, " ", 2},
        {kArg, "*.log", 3},
        {kSpace, " ", 8},
        {kArg, "~/x", 9},
        {kSpace, " ", 12},
        {kArg, "{a,b}", 13},
        {kSpace, " ", 18},
        {kArg, "#c", 19},
        {kSpace, " ", 21},
        {kArg, "!x", 22},
        {kSpace, " ", 24},
        {kArg, "=y", 25},
        {kSpace, " ", 27},
        {kArg, "a\\b", 28}}},
      {"a\t\r\nb", {{kArg, "a", 0}, {kSpace, "\t\r\n", 1}, {kArg, "b", 4}}},
      // Offsets count UTF-16 code units: an astral character counts two.
      {"\u00e9 \U0001F600 x",
       {{kArg, "\u00e9", 0},
        {kSpace, " ", 1},
        {kArg, "\U0001F600", 2},
        {kSpace, " ", 4},
        {kArg, "x", 5}}},
      {"echo \"\U0001F600\u00fc\"|wc",
       {{kArg, "echo", 0},
        {kSpace, " ", 4},
        {kQuoted, "\"\U0001F600\u00fc\"", 5},
        {kPipe, "|", 10},
        {kArg, "wc", 11}}},
      // White space is Unicode white space, not just ASCII.
      {"a\u3000b\u00a0\u2003c",
       {{kArg, "a", 0},
        {kSpace, "\u3000", 1},
        {kArg, "b", 2},
        {kSpace, "\u00a0\u2003", 3},
        {kArg, "c", 5}}},
  };
  const ShellLexer lexer;
  for (const Case& c : cases) {
    const std::vector<ShellToken> tokens = lexer.Lex(c.line);
    EXPECT_EQ(tokens, c.tokens) << "line: " << c.line << "\n got: " << Describe(tokens);
  }
}

TEST(ShellLexerTest, TokensCoverTheLineWithConsistentOffsets) {
  const std::vector<std::string> lines = {
      "git commit -m \"fix: \u00fc\U0001F600\" && git push 2>&1 | tee log",
      "a'b'\"c\"d;e||f>>g<<h<i",
      "'unterminated \\' still",
      "x\u2028y\u00a0 z",
  };
  const ShellLexer lexer;
  for (const std::string& line : lines) {
    std::string joined;
    std::size_t utf16 = 0;
    for (const ShellToken& token : lexer.Lex(line)) {
      EXPECT_EQ(token.offset, static_cast<int>(utf16)) << line;
      EXPECT_FALSE(token.value.empty()) << line;
      joined += token.value;
      utf16 += common::Utf16Length(token.value);
    }
    EXPECT_EQ(joined, line);
  }
}

}  // namespace
}  // namespace drov::infrastructure::runner

#ifndef DROV_DOMAIN_REWRITE_TOKEN_KIND_H_
#define DROV_DOMAIN_REWRITE_TOKEN_KIND_H_

#include <cstdint>

namespace drov::domain::rewrite {

/// What a token of the shell lexer covers.
enum class TokenKind : std::int32_t {
  /// A bare word.
  Arg = 0,
  /// A quoted word, its quotes included.
  QuotedArg = 1,
  /// "&&", "||" or ";".
  Operator = 2,
  /// One vertical bar.
  Pipe = 3,
  /// "2>&1", ">>", "<<", ">" or "<".
  Redirect = 4,
  /// A construct only a real shell can carry out: a single ampersand, or the
  /// whole line when it holds a dollar sign or a backquote outside quotes.
  Shellism = 5,
  /// A run of white-space characters.
  Whitespace = 6,
};

}  // namespace drov::domain::rewrite

#endif  // DROV_DOMAIN_REWRITE_TOKEN_KIND_H_

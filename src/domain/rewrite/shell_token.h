#ifndef DROV_DOMAIN_REWRITE_SHELL_TOKEN_H_
#define DROV_DOMAIN_REWRITE_SHELL_TOKEN_H_

#include <cstdint>
#include <string>

#include "domain/rewrite/token_kind.h"

namespace drov::domain::rewrite {

/// One token of a lexed command line. Apart from the whole-line shellism,
/// the tokens of a line cover it without gap or overlap, so joining their
/// values gives the line back.
struct ShellToken {
  TokenKind kind = TokenKind::Arg;
  /// The characters the token covers, unchanged (quotes, backslashes and
  /// white space kept); the whole line for the whole-line shellism.
  std::string value;
  /// Index of the token's first character in the line, in UTF-16 code units;
  /// 0 for the whole-line shellism.
  std::int32_t offset = 0;

  friend bool operator==(const ShellToken&, const ShellToken&) = default;
};

}  // namespace drov::domain::rewrite

#endif  // DROV_DOMAIN_REWRITE_SHELL_TOKEN_H_

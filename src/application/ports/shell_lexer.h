#ifndef DROV_APPLICATION_PORTS_SHELL_LEXER_H_
#define DROV_APPLICATION_PORTS_SHELL_LEXER_H_

#include <string_view>
#include <vector>

#include "domain/rewrite/shell_token.h"

namespace drov::application::ports {

/// Cuts a command line into a flat token list, knowing just enough shell
/// syntax to tell a simple command from a line that needs a real shell. It
/// never expands, unquotes or runs anything and never fails. Stateless.
class IShellLexer {
 public:
  virtual ~IShellLexer() = default;

  /// The tokens of a UTF-8 line in input order; empty for the empty line.
  virtual std::vector<domain::rewrite::ShellToken> Lex(std::string_view command_line) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_SHELL_LEXER_H_

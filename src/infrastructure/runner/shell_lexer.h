#ifndef DROV_INFRASTRUCTURE_RUNNER_SHELL_LEXER_H_
#define DROV_INFRASTRUCTURE_RUNNER_SHELL_LEXER_H_

#include <string_view>
#include <vector>

#include "application/ports/shell_lexer.h"

namespace drov::infrastructure::runner {

/// The shell lexer: one pass over the line, trying at each token start, in
/// order, white space, a dollar sign or backquote (which makes the whole line
/// one shellism token), a quoted word, an operator ("&&", "||", ";"), a
/// redirection ("2>&1", ">>", "<<", ">", "<"), a pipe, a lone ampersand and
/// finally a bare word. Inside quotes a backslash takes the next character
/// along, for both quote characters; an unterminated quote runs to the end.
/// Offsets count UTF-16 code units. Stateless; safe for concurrent use.
class ShellLexer final : public application::ports::IShellLexer {
 public:
  std::vector<domain::rewrite::ShellToken> Lex(std::string_view command_line) const override;
};

}  // namespace drov::infrastructure::runner

#endif  // DROV_INFRASTRUCTURE_RUNNER_SHELL_LEXER_H_

/*
 * Builds the command text that puts Drov in front of a segment. With a time-out of 5000 and no
 * program set, wrapping `ls -la` gives `drov --timeout-ms 5000 -c 'ls -la'`.
 */
#include "infrastructure/rewrite/drov_call.h"

#include "common/shell_quote.h"

namespace drov::infrastructure::rewrite {

std::string DrovCall(const domain::rewrite::RewriteContext& context) {
  std::string program = "drov";
  if (context.drov_program) {
    // Quoting is decided by a list of allowed characters: a path with a space, such as `/opt/my
    // tools/drov`, is quoted.
    const bool plain = !context.drov_program->empty() &&
                       context.drov_program->find_first_not_of(
                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+,:@") ==
                           std::string::npos;
    program = plain ? *context.drov_program : common::PosixSingleQuote(*context.drov_program);
  }
  if (!context.timeout_ms) return program;
  return program + " --timeout-ms " + std::to_string(*context.timeout_ms);
}

std::string WrapInDrovRun(std::string_view text, const domain::rewrite::RewriteContext& context) {
  return DrovCall(context) + " -c " + common::PosixSingleQuote(text);
}

}  // namespace drov::infrastructure::rewrite

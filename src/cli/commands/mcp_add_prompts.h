#ifndef DROV_CLI_COMMANDS_MCP_ADD_PROMPTS_H_
#define DROV_CLI_COMMANDS_MCP_ADD_PROMPTS_H_

// `mcp add`'s questions at a terminal, and without one the check that what
// they would ask for was given.

#include <optional>
#include <string>

#include "cli/commands/mcp_add_options.h"

namespace drov::cli::commands::mcp_add {

/// Questions on standard output, answers from standard input. An answer is
/// nullopt once input has ended, so no question is asked forever.
class Prompter {
 public:
  /// A required question is asked again while the answer is blank.
  std::optional<std::string> Ask(const std::string& label, bool required);

  /// As Ask (required), also asked again when the answer has no env: or
  /// file: prefix.
  std::optional<std::string> AskRef(const std::string& label, const std::string& option);

  /// Writes `text` as it is and reads one trimmed line.
  std::optional<std::string> Question(const std::string& text);
};

/// "MissingOption: <what> is required when stdin is not interactive."; the
/// exit code of that failure.
int Missing(const std::string& what);

/// Without questions: the missing line of the first blank among the name,
/// the transport, the endpoint and the auth mode.
std::optional<int> CheckMissing(const AddValues& v);

/// Asks for every blank value; input that ends at a required question
/// gives that value's missing line.
std::optional<int> AskMissing(AddValues& v, Prompter& prompter);

}  // namespace drov::cli::commands::mcp_add

#endif  // DROV_CLI_COMMANDS_MCP_ADD_PROMPTS_H_

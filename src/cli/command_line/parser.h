#ifndef DROV_CLI_COMMAND_LINE_PARSER_H_
#define DROV_CLI_COMMAND_LINE_PARSER_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line/command.h"

namespace drov::cli {

/// The help options every command accepts. Constant, not built at start-up:
/// a run that asks for no help then never reads these texts.
inline constexpr std::array<std::string_view, 3> kHelpAliases = {"-?", "-h", "--help"};
/// The version option of the root command.
inline constexpr const char* kVersionAlias = "--version";

/// The outcome of parsing the process arguments against the command tree.
struct ParseOutcome {
  /// Root first, the selected command last.
  std::vector<const Command*> path;
  ParseResult result;
  bool help_requested = false;
  bool version_requested = false;
  /// Lines for standard error: error messages, each typo's suggestion line
  /// after its error, in order.
  std::vector<std::string> error_lines;
  bool has_errors = false;
  /// A word or option was not understood: the errors are then better
  /// followed by a pointer to help than by the whole of it.
  bool unrecognized = false;

  const Command& command() const { return *path.back(); }
};

/// Parses the tokens (the arguments after the program name). Never throws
/// for bad input: problems land in `error_lines`.
ParseOutcome Parse(const Command& root, const std::vector<std::string>& tokens);

/// Up to three names among the candidates that the token was probably meant
/// to be: those nearest to it (a candidate it begins counts as nearest), in
/// the candidates' order.
std::vector<std::string> SuggestTypoCorrections(const std::string& token,
                                                const std::vector<std::string>& candidates);

}  // namespace drov::cli

#endif  // DROV_CLI_COMMAND_LINE_PARSER_H_

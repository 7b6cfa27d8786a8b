#ifndef DROV_CLI_COMMANDS_TABLE_TEXT_H_
#define DROV_CLI_COMMANDS_TABLE_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace drov::cli::commands {

// Column alignment for the plain-text tables of the commands. Widths count
// UTF-16 code units; a value longer than its column is never cut, it pushes
// the rest of the line to the right.

/// `text` followed by spaces up to `width`.
std::string PadRight(std::string_view text, std::size_t width);

/// Spaces up to `width` followed by `text`.
std::string PadLeft(std::string_view text, std::size_t width);

/// The last `count` UTF-16 code units of `text` (never half a character).
std::string_view LastUnits(std::string_view text, std::size_t count);

}  // namespace drov::cli::commands

#endif  // DROV_CLI_COMMANDS_TABLE_TEXT_H_

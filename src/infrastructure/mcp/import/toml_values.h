#ifndef DROV_INFRASTRUCTURE_MCP_IMPORT_TOML_VALUES_H_
#define DROV_INFRASTRUCTURE_MCP_IMPORT_TOML_VALUES_H_

// The value side of a TOML "key = value" line, as the Codex import needs it:
// strings and inline arrays of strings on one line. Not a TOML parser: it
// reads the one line it is given and never fails.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drov::infrastructure::mcp::import {

/// The value text without a trailing comment: a "#" outside quotes starts
/// one. Trimmed.
std::string_view StripTomlComment(std::string_view value);

/// A value as text: a basic string ("…") loses its quotes and has its
/// escapes decoded (\" \\ \b \t \n \f \r \uXXXX \UXXXXXXXX); a literal
/// string ('…') loses its quotes and is taken as written; anything else is
/// returned as it stands. Expects a value without its comment.
std::string TomlStringValue(std::string_view value);

/// The items of an inline array "[…]" (without its comment), each read as
/// TomlStringValue; commas inside quoted items do not split. "[]" and "[ ]"
/// give no items.
std::vector<std::string> TomlInlineArray(std::string_view value);

/// A table of string values in written order: (key, value) pairs.
using TomlStringTable = std::vector<std::pair<std::string, std::string>>;

/// A "key = value" line (without its comment) as its key, bare or quoted
/// (read as TomlStringValue), and the trimmed value text; none without an
/// "=" outside quotes.
std::optional<std::pair<std::string, std::string_view>> TomlKeyValue(std::string_view line);

/// The members of an inline table "{ KEY = "v", "X-Name" = 'w' }" (without
/// its comment), keys and values read as TomlStringValue; none when the text
/// is not one braced table of key/value pairs.
std::optional<TomlStringTable> TomlInlineTable(std::string_view value);

/// `words` as one command line whose words a POSIX shell splitter gives
/// back unchanged: a word holding white space, a quote or a backslash, or an
/// empty word, is written in single quotes.
std::string JoinCommandWords(const std::vector<std::string>& words);

}  // namespace drov::infrastructure::mcp::import

#endif  // DROV_INFRASTRUCTURE_MCP_IMPORT_TOML_VALUES_H_

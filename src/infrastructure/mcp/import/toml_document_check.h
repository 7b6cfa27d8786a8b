#ifndef DROV_INFRASTRUCTURE_MCP_IMPORT_TOML_DOCUMENT_CHECK_H_
#define DROV_INFRASTRUCTURE_MCP_IMPORT_TOML_DOCUMENT_CHECK_H_

// Whether a whole file is TOML, before the import reads entries from it
// line by line: Codex refuses a file that is not, so nothing of it may be
// imported either.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace drov::infrastructure::mcp::import {

/// Where a TOML document stops being TOML, and why. Lines and columns count
/// from 1; a column counts characters, not bytes.
struct TomlSyntaxError {
  std::size_t line = 0;
  std::size_t column = 0;
  std::string message;
  friend bool operator==(const TomlSyntaxError&, const TomlSyntaxError&) = default;
};

/// The first place where `text` breaks the TOML 1.0 grammar: strings and
/// multi-line strings that are not closed, bad escapes or control
/// characters in them, keys, headers and key/value lines that are not well
/// formed, arrays and inline tables that are not closed, text after a
/// value, bytes that are not UTF-8, and a table or key defined twice. Scalar
/// values (numbers, dates, booleans) are checked only for their shape: a
/// bare word that is none of them is refused. None for a valid document.
std::optional<TomlSyntaxError> CheckTomlDocument(std::string_view text);

}  // namespace drov::infrastructure::mcp::import

#endif  // DROV_INFRASTRUCTURE_MCP_IMPORT_TOML_DOCUMENT_CHECK_H_

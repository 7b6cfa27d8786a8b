#ifndef DROV_COMMON_JSON_PARSE_H_
#define DROV_COMMON_JSON_PARSE_H_

// Strict, bounded JSON parsing for documents read from files and peers.
// nlohmann has no depth limit of its own; a hostile document nested a million
// levels deep must end as a parse error, never as a stack overflow or an
// unbounded allocation.

#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace drov::common {

/// A document that is not valid JSON or nests too deeply. The message is one
/// short line ("parse error at line 1, column 3: …"); it never quotes the
/// document's text at length.
class JsonParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A document refused only for nesting deeper than the limit.
class JsonTooDeepError : public JsonParseError {
 public:
  using JsonParseError::JsonParseError;
};

/// The nesting depth that the parsers accept by default.
inline constexpr int kDefaultJsonMaxDepth = 64;

/// The nesting depth of MCP messages and the values they carry (tool
/// arguments, results, schemas). Real servers stay within a few dozen levels
/// (a JSON-RPC envelope, a result, a schema with nested definitions); 512
/// leaves them ample room while every recursive walk of a parsed value
/// (copying, writing, normalising) stays well inside any thread's stack.
inline constexpr int kProtocolJsonMaxDepth = 512;

/// Parses `text` as exactly one JSON value: no comments, no trailing commas,
/// nothing but white space after the value, strings in valid UTF-8, a UTF-8
/// byte-order mark at the start accepted. Objects and arrays nested deeper
/// than `max_depth` are refused. Member order is kept; a repeated member
/// keeps its first place and its last value. Throws JsonParseError, or
/// JsonTooDeepError when the nesting alone is refused.
///
/// The reader of documents whose values are used. A file Drov edits for
/// another program is read by ParseStrictJson (common/json_node.h) instead:
/// it keeps each number's text for the write back and refuses a repeated
/// member, so neither reader can stand in for the other.
nlohmann::ordered_json ParseJsonStrict(std::string_view text, int max_depth = kDefaultJsonMaxDepth);

/// nlohmann's parse error text without its "[json.exception…] " tag and
/// without the "last read" quotation, which for a cut-off string holds the
/// rest of the input.
std::string ShortJsonParseMessage(std::string message);

}  // namespace drov::common

#endif  // DROV_COMMON_JSON_PARSE_H_

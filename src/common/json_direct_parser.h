#ifndef DROV_COMMON_JSON_DIRECT_PARSER_H_
#define DROV_COMMON_JSON_DIRECT_PARSER_H_

// The fast road of ParseJsonStrict: a strict JSON reader that builds the
// document straight from the text. nlohmann's lexer keeps two growing copies
// of every string it reads (the decoded text and the raw token, for its
// error messages), so a 32 MiB tool answer cost three times its size while
// it was parsed; here each string is sized once from its raw length and
// moved into place, so the input and the document are all there is.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace drov::common {

/// The document `text` holds, read by the rules of ParseJsonStrict (one
/// value, white space around it, an optional UTF-8 byte-order mark first,
/// strings in valid UTF-8, at most `max_depth` nested containers, a repeated
/// member keeping its first place and its last value), with the same values:
/// integers that fit as signed (negative) or unsigned 64-bit integers, other
/// numbers as doubles. Nullopt for whatever it does not accept, valid JSON
/// included (a number beyond the double range, say): the caller then reads
/// the text the slow way, which says what is wrong or agrees.
std::optional<nlohmann::ordered_json> TryParseJsonDirect(std::string_view text, int max_depth);

/// Makes room for one more member of `members` by moving the values: the
/// names are const, so the vector would copy every value to grow.
void GrowJsonMembers(nlohmann::ordered_json::object_t& members);

}  // namespace drov::common

#endif  // DROV_COMMON_JSON_DIRECT_PARSER_H_

#ifndef DROV_COMMON_JSON_DIRECT_PARSER_H_
#define DROV_COMMON_JSON_DIRECT_PARSER_H_

// The fast road of ParseJsonStrict: a strict JSON reader that builds the
// document straight from the text. nlohmann's lexer keeps two growing copies
// of every string it reads (the decoded text and the raw token, for its
// error messages), so a 32 MiB tool answer cost three times its size while
// it was parsed; here each string is sized once from its raw length and
// moved into place, so the input and the document are all there is.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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

/// Finds the members of an object being read by name. ordered_json walks
/// its members to find one, so reading an object of n members cost n²
/// (160,000 members, 1.8 MB: 18 s); past a few members the names are
/// hashed instead.
class JsonMemberIndex {
 public:
  /// The value of the member `name` of `members`: a new member (null) at
  /// the end, or a repeated one where it first stood.
  nlohmann::ordered_json& Slot(nlohmann::ordered_json::object_t& members, std::string name);

 private:
  // Below this many members a walk costs less than hashing.
  static constexpr std::size_t kWalkBelow = 16;
  std::unordered_map<std::string, std::size_t> positions_;
};

}  // namespace drov::common

#endif  // DROV_COMMON_JSON_DIRECT_PARSER_H_

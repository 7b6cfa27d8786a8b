#ifndef DROV_COMMON_JSON_NODE_H_
#define DROV_COMMON_JSON_NODE_H_

// An editable JSON tree for files that belong to other programs: Drov changes
// one member and writes the rest back as the user wrote it, so the tree keeps
// member order and each number's text ("1.50", "1e3" and a 30-digit integer
// survive unchanged, which a double would not allow).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_writer.h"
#include "common/result.h"

namespace drov::common {

struct JsonMember;

/// One JSON value. A default-made node is null. Objects keep their members in
/// order; setting an existing name keeps its place, a new name goes last.
class JsonNode {
 public:
  enum class Kind : std::uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };

  JsonNode() = default;
  static JsonNode Bool(bool value);
  /// `text` must be a valid JSON number; it is written back unchanged.
  static JsonNode Number(std::string text);
  static JsonNode String(std::string value);
  static JsonNode Array();
  static JsonNode Object();

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::kNull; }
  bool is_object() const { return kind_ == Kind::kObject; }
  bool is_array() const { return kind_ == Kind::kArray; }
  bool is_string() const { return kind_ == Kind::kString; }

  bool bool_value() const { return bool_; }
  /// The number's text as written, or the string's value.
  const std::string& text() const { return text_; }

  /// Elements of an array (empty for other kinds).
  std::vector<JsonNode>& elements() { return elements_; }
  const std::vector<JsonNode>& elements() const { return elements_; }

  /// Members of an object in order (empty for other kinds).
  std::vector<JsonMember>& members() { return members_; }
  const std::vector<JsonMember>& members() const { return members_; }

  /// The member named `name` (exact, case-sensitive), or null.
  JsonNode* Find(std::string_view name);
  const JsonNode* Find(std::string_view name) const;
  /// Sets a member; an existing member of that name keeps its place.
  void Set(std::string_view name, JsonNode value);
  /// Removes the member; false when there was none.
  bool Remove(std::string_view name);

  /// The kind as a word for messages ("an object", "an array", ...).
  std::string_view KindName() const;

 private:
  Kind kind_ = Kind::kNull;
  bool bool_ = false;
  std::string text_;
  std::vector<JsonNode> elements_;
  std::vector<JsonMember> members_;
};

struct JsonMember {
  std::string name;
  JsonNode value;
};

/// Parses strict JSON: no comments, no trailing commas, nothing but white
/// space around one value, nesting at most 64 deep, and no object naming a
/// member twice (which readers would resolve differently). The error is the
/// parser's message, with its line and column where it has them. For a
/// document whose values are used rather than edited, ParseJsonStrict
/// (common/json_parse.h) is the reader.
Result<JsonNode, std::string> ParseStrictJson(std::string_view text);

/// Structural equality: objects by member names and values, order ignored;
/// arrays element by element; primitives by their compact JSON text, so the
/// numbers 5 and 5.0 differ. A null on either side at the top is never equal.
bool JsonNodesEqual(const JsonNode& a, const JsonNode& b);

/// The document in `style`; numbers keep their text.
std::string ToJson(const JsonNode& node, const JsonStyle& style);

/// Appends `node` to a writer in the writer's style.
void WriteJsonNode(JsonWriter& writer, const JsonNode& node);

}  // namespace drov::common

#endif  // DROV_COMMON_JSON_NODE_H_

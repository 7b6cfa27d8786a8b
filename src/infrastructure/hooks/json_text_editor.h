#ifndef DROV_INFRASTRUCTURE_HOOKS_JSON_TEXT_EDITOR_H_
#define DROV_INFRASTRUCTURE_HOOKS_JSON_TEXT_EDITOR_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_node.h"

namespace drov::infrastructure::hooks {

/// Edits a JSON settings file as text: each edit changes only the bytes of
/// the member or element it adds, replaces or removes, so everything else
/// keeps the user's layout (a one-line array stays on one line, a compact
/// file stays compact, number texts and escapes stay as written). What
/// Drov adds follows the layout around it: on lines of their own, indented
/// like their siblings, in a multi-line container; on one line, with the
/// container's own separators, in a one-line container or beside one-line
/// siblings. Removing the last member or element Drov appended gives back
/// the text it had before, byte for byte; an emptied container becomes
/// "{}" or "[]".
///
/// Places are paths of child indices from the root (members in their order
/// in the file, elements in theirs), as `root()` lists them; every edit
/// reparses, so a path is valid for the tree as it is now.
class JsonTextEditor {
 public:
  using Path = std::vector<size_t>;

  /// Parses a settings file's text (without a byte-order mark): strict JSON
  /// whose root is an object; the literal null counts as an empty object.
  /// Raises ConfigFileError with "Invalid JSON: " and the parser's message,
  /// or naming the root's kind.
  static JsonTextEditor Parse(const std::string& path, std::string text);
  /// The text of a file that does not exist yet: an empty object.
  static JsonTextEditor Empty();

  const common::JsonNode& root() const { return root_; }
  /// The value at `path`.
  const common::JsonNode& At(const Path& path) const;
  const std::string& text() const { return text_; }

  /// Adds a member at the end of the object at `object`.
  void AppendMember(const Path& object, std::string_view name, const common::JsonNode& value);
  /// Adds an element at the end of the array at `array`.
  void AppendElement(const Path& array, const common::JsonNode& value);
  /// Puts `value` in place of the value at `at` (not the root).
  void Replace(const Path& at, const common::JsonNode& value);
  /// Removes one member or element of the container at `container`, with
  /// the separator and line break that joined it to its neighbours.
  void RemoveChild(const Path& container, size_t index);

  /// The index of the member named `name` in an object node, if any.
  static std::optional<size_t> MemberIndex(const common::JsonNode& object, std::string_view name);

  /// Where one value lies in the text.
  struct Span {
    size_t begin = 0;  // the value's first byte
    size_t end = 0;    // one past its last byte
    size_t start = 0;  // a member's name, else the value's first byte
    char kind = 0;     // '{', '[' or 0 for a string, number or literal
    std::vector<Span> children;
  };

 private:
  JsonTextEditor(std::string text, common::JsonNode root);
  void Reload();
  const Span& SpanAt(const Path& path) const;
  /// Formats a value that goes into the container at `container`, after
  /// `reference` (its last child, or the value it replaces), at `indent`.
  std::string FormatFor(const Path& container, const Span* reference, const std::string& indent,
                        const common::JsonNode& value) const;
  void Insert(const Path& container, const std::string& child_text, const std::string& child_indent);
  bool IsMultiline(const Path& container) const;
  std::string ChildIndent(const Path& container) const;
  std::string LineIndent(size_t position) const;

  std::string text_;
  common::JsonNode root_;
  Span spans_;
};

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_JSON_TEXT_EDITOR_H_

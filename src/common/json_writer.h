#ifndef DROV_COMMON_JSON_WRITER_H_
#define DROV_COMMON_JSON_WRITER_H_

// The one JSON writer. Parsing is nlohmann's job; every JSON text Drov writes
// goes through here so layout and escaping are the same everywhere.

#include <concepts>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace drov::common {

/// How string contents are escaped. Every mode writes valid JSON; invalid
/// UTF-8 in the input is written as U+FFFD.
enum class JsonEscaping {
  /// The serializer's default safe escaping: '"' as \u0022, '\' as \\, the
  /// two-character forms \b \t \n \f \r, and \uXXXX (upper-case hex) for
  /// every other control character, DEL, & ' + < > ` and every character
  /// above U+007E (astral characters as two escaped surrogates). The output
  /// is plain ASCII.
  kDefaultSafe,
  /// Relaxed escaping: '"' as \", '\' as \\, control characters as above;
  /// HTML-sensitive characters and most non-ASCII text are kept as they are.
  /// Still escaped as \uXXXX: DEL, C1 controls, format characters (Cf),
  /// separators other than the space (Zs, Zl, Zp), private-use, surrogate and
  /// unassigned code points, and every character above U+FFFF (as two escaped
  /// surrogates).
  kRelaxed,
  /// Only what JSON requires ('"' as \", '\' as \\, control characters) plus
  /// every non-ASCII character as \uXXXX with upper-case hex: ASCII output
  /// that keeps & ' + < > ` readable.
  kAsciiOnly,
  /// Only what JSON requires: '"' as \", '\' as \\, control characters
  /// U+0000..U+001F as above. Every other character is written as it is, so
  /// text in another program's file survives a rewrite byte for byte.
  kMinimal,
};

/// Layout and escaping of a JSON text.
struct JsonStyle {
  /// Two spaces per level, one member or element per line, `"key": value`;
  /// empty objects and arrays stay "{}" and "[]". Compact has no white space.
  bool indented = false;
  JsonEscaping escaping = JsonEscaping::kDefaultSafe;
  /// Line break between lines of indented output.
  std::string_view newline = "\n";
  /// Leave out object members whose value is null (written with Null() or
  /// found in a document written with Value()). Array elements are kept.
  bool omit_null_members = false;

  static JsonStyle Compact() { return JsonStyle{}; }
  static JsonStyle Indented() {
    JsonStyle s;
    s.indented = true;
    return s;
  }
};

/// Appends `s` as a quoted JSON string escaped in `mode`.
void AppendJsonString(std::string& out, std::string_view s, JsonEscaping mode);

/// `s` as a quoted JSON string escaped in `mode`.
std::string JsonQuote(std::string_view s, JsonEscaping mode = JsonEscaping::kDefaultSafe);

/// Streaming JSON writer into a string. Calls must form one well-nested value
/// (Key only directly inside an object, before each member's value); a call
/// out of place throws std::logic_error. Non-finite doubles are written as
/// null, since JSON has no text for them.
class JsonWriter {
 public:
  explicit JsonWriter(JsonStyle style = {});

  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();

  /// The name of the next object member.
  JsonWriter& Key(std::string_view name);

  JsonWriter& String(std::string_view value);
  /// A string, or null when absent.
  JsonWriter& NullableString(const std::optional<std::string>& value);
  JsonWriter& Number(double value);
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  JsonWriter& Number(T value) {
    if constexpr (std::is_signed_v<T>) {
      return Int(static_cast<int64_t>(value));
    } else {
      return UInt(static_cast<uint64_t>(value));
    }
  }
  JsonWriter& Int(int64_t value);
  JsonWriter& UInt(uint64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  /// Writes `json` verbatim as one value. The caller guarantees it is valid
  /// JSON; it is not re-indented.
  JsonWriter& Raw(std::string_view json);

  /// Writes a parsed document in this writer's style, keeping member order
  /// (ordered_json) or the document's own order (json: sorted keys).
  JsonWriter& Value(const nlohmann::ordered_json& value);
  JsonWriter& Value(const nlohmann::json& value);

  /// Shorthands for a member: Key(name) then the value.
  JsonWriter& Member(std::string_view name, std::string_view value) { return Key(name).String(value); }
  JsonWriter& Member(std::string_view name, const char* value) { return Key(name).String(value); }
  JsonWriter& Member(std::string_view name, const std::string& value) { return Key(name).String(value); }
  JsonWriter& Member(std::string_view name, const std::optional<std::string>& value) {
    return Key(name).NullableString(value);
  }
  JsonWriter& Member(std::string_view name, bool value) { return Key(name).Bool(value); }
  JsonWriter& Member(std::string_view name, double value) { return Key(name).Number(value); }
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  JsonWriter& Member(std::string_view name, T value) {
    return Key(name).Number(value);
  }

  /// Makes room for `bytes` of output at once, so that a large document is
  /// not copied as it grows.
  void Reserve(size_t bytes) { out_.reserve(bytes); }

  /// Hands the text written so far to `sink` whenever it passes `chunk`
  /// bytes, a long string in pieces, so that a large document goes out as
  /// it is written and is never held whole. Flush() hands over the rest;
  /// str() and Take() hold only what has not been handed over.
  void StreamTo(std::function<void(std::string_view)> sink, size_t chunk = size_t{1} << 20);
  void Flush();

  /// The text written so far. Complete once the outermost value is closed.
  const std::string& str() const { return out_; }
  std::string Take() && { return std::move(out_); }

 private:
  enum class Container : uint8_t { kObject, kArray };
  struct Frame {
    Container kind;
    bool has_items = false;
  };

  // Writes the separator, line break, indentation and pending key that come
  // before a value.
  void BeforeValue();
  void NewLine(size_t depth);
  JsonWriter& Close(Container kind, char closer);
  template <typename Json>
  void WriteDocument(const Json& value);

  JsonStyle style_;
  std::string out_;
  std::vector<Frame> stack_;
  std::optional<std::string> pending_key_;
  bool root_written_ = false;
  std::function<void(std::string_view)> sink_;
  size_t chunk_ = 0;
};

/// A whole document in `style`.
std::string ToJson(const nlohmann::ordered_json& value, const JsonStyle& style = {});
std::string ToJson(const nlohmann::json& value, const JsonStyle& style = {});

}  // namespace drov::common

#endif  // DROV_COMMON_JSON_WRITER_H_

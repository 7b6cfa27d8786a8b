/*
 * Produces JSON text by appending to one buffer, with a stack of open containers deciding commas,
 * line breaks and which calls are legal. A value that is written passes through BeforeValue, which
 * puts down what must precede it; Key only stores the name until then. Strings are copied in runs
 * of plain ASCII, with the other characters decoded and escaped one at a time. When a sink is set,
 * the buffer is handed over and emptied between values and inside long strings, and a final Flush
 * is needed for the rest. Parsed documents are walked recursively through the same calls.
 */
#include "common/json_writer.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <utf8proc.h>

#include "common/number_format.h"
#include "common/text.h"

namespace drov::common {
namespace {

void AppendUnitEscape(std::string& out, char32_t unit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.append("\\u");
  out.push_back(kHex[(unit >> 12) & 0xF]);
  out.push_back(kHex[(unit >> 8) & 0xF]);
  out.push_back(kHex[(unit >> 4) & 0xF]);
  out.push_back(kHex[unit & 0xF]);
}

// \uXXXX, or a pair of escaped surrogates above U+FFFF.
void AppendCodePointEscape(std::string& out, char32_t cp) {
  if (cp > 0xFFFF) {
    // U+1F600 leaves 0xF600 here: the top ten bits, 0x3D, give D83D and the low ten, 0x200, give
    // DE00.
    cp -= 0x10000;
    AppendUnitEscape(out, 0xD800 + (cp >> 10));
    AppendUnitEscape(out, 0xDC00 + (cp & 0x3FF));
  } else {
    AppendUnitEscape(out, cp);
  }
}

// True for an ASCII byte that every mode writes as it is.
constexpr bool IsPlainAscii(unsigned char b) { return b >= 0x20 && b < 0x7F && b != '"' && b != '\\'; }

constexpr bool IsHtmlSensitive(char32_t cp) {
  return cp == '&' || cp == '\'' || cp == '+' || cp == '<' || cp == '>' || cp == '`';
}

// Characters the relaxed mode still escapes beyond the ASCII controls:
// invisible, separator, private, unassigned and astral ones, so the text
// stays safe to embed and unambiguous to read.
bool RelaxedNeedsEscape(char32_t cp) {
  if (cp == 0x7F) return true;
  if (cp > 0xFFFF) return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    case UTF8PROC_CATEGORY_ZS:
      return cp != 0x20;
    default:
      return false;
  }
}

bool AppendShortEscape(std::string& out, char32_t cp) {
  switch (cp) {
    case '\\': out.append("\\\\"); return true;
    case '\b': out.append("\\b"); return true;
    case '\t': out.append("\\t"); return true;
    case '\n': out.append("\\n"); return true;
    case '\f': out.append("\\f"); return true;
    case '\r': out.append("\\r"); return true;
    default: return false;
  }
}

void AppendEscapedChar(std::string& out, std::string_view source, const DecodedChar& c, JsonEscaping mode) {
  const char32_t cp = c.code_point;
  // The two-character forms, the quote and the remaining controls are settled first in every mode,
  // so the switch below only decides about characters that JSON lets stand unescaped.
  if (AppendShortEscape(out, cp)) return;
  if (cp == '"') {
    if (mode == JsonEscaping::kDefaultSafe) {
      AppendUnitEscape(out, cp);
    } else {
      out.append("\\\"");
    }
    return;
  }
  if (cp < 0x20) {
    AppendUnitEscape(out, cp);
    return;
  }
  bool escape = false;
  switch (mode) {
    case JsonEscaping::kDefaultSafe:
      escape = cp >= 0x7F || IsHtmlSensitive(cp);
      break;
    case JsonEscaping::kRelaxed:
      escape = cp >= 0x7F && RelaxedNeedsEscape(cp);
      break;
    case JsonEscaping::kAsciiOnly:
      // DEL is legal in a JSON string and already ASCII, so this mode lets it through.
      escape = cp >= 0x80;
      break;
    case JsonEscaping::kMinimal:
      break;
  }
  if (escape) {
    AppendCodePointEscape(out, cp);
  } else if (c.valid) {
    out.append(source.substr(c.offset, c.length));
  } else {
    AppendUtf8(out, kReplacementCharacter);
  }
}

}  // namespace

namespace {

/// The escaped contents of a JSON string (without its quotes), appended in
/// pieces of at most `max_run` plain characters; `after_piece` runs after
/// each piece, so a caller can hand output over while a long string is
/// written.
template <typename AfterPiece>
void AppendJsonStringBody(std::string& out, std::string_view s, JsonEscaping mode, size_t max_run,
                          AfterPiece&& after_piece) {
  // Bytes from 0x80 up are not plain, so a run stops at the start of a multi-byte character and
  // the decoder gets it whole.
  auto plain = [mode](unsigned char c) {
    return IsPlainAscii(c) && !(mode == JsonEscaping::kDefaultSafe && IsHtmlSensitive(c));
  };
  size_t i = 0;
  while (i < s.size()) {
    size_t run = i;
    while (run < s.size() && run - i < max_run && plain(static_cast<unsigned char>(s[run]))) ++run;
    out.append(s.substr(i, run - i));
    i = run;
    // A run that ended at `max_run` stops before a plain character, which the next round takes.
    // With a limit of 4, `abcdef` and a line break go out as `abcd`, then `ef` together with the
    // escaped break.
    if (i < s.size() && !plain(static_cast<unsigned char>(s[i]))) {
      const DecodedChar c = DecodeUtf8At(s, i);
      AppendEscapedChar(out, s, c, mode);
      i += c.length;
    }
    after_piece();
  }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view s, JsonEscaping mode) {
  out.push_back('"');
  AppendJsonStringBody(out, s, mode, std::string_view::npos, [] {});
  out.push_back('"');
}

std::string JsonQuote(std::string_view s, JsonEscaping mode) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendJsonString(out, s, mode);
  return out;
}

JsonWriter::JsonWriter(JsonStyle style) : style_(style) {}

void JsonWriter::NewLine(size_t depth) {
  out_.append(style_.newline);
  out_.append(depth * 2, ' ');
}

void JsonWriter::BeforeValue() {
  // Done before anything of the new value is appended. The stack and flags, not the buffer, carry
  // the state, so emptying it changes no later separator.
  if (sink_ && out_.size() >= chunk_) Flush();
  if (stack_.empty()) {
    if (root_written_) throw std::logic_error("JsonWriter: a second top-level value.");
    root_written_ = true;
    return;
  }
  Frame& top = stack_.back();
  if (top.kind == Container::kObject && !pending_key_) {
    throw std::logic_error("JsonWriter: an object member needs a Key first.");
  }
  if (top.has_items) out_.push_back(',');
  top.has_items = true;
  if (style_.indented) NewLine(stack_.size());
  if (top.kind == Container::kObject) {
    AppendJsonString(out_, *pending_key_, style_.escaping);
    out_.append(style_.indented ? ": " : ":");
    pending_key_.reset();
  }
}

JsonWriter& JsonWriter::BeginObject() {
  // Runs before the push, while the top of the stack is still the parent that needs the comma and
  // key.
  BeforeValue();
  out_.push_back('{');
  stack_.push_back(Frame{Container::kObject});
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  out_.push_back('[');
  stack_.push_back(Frame{Container::kArray});
  return *this;
}

JsonWriter& JsonWriter::Close(Container kind, char closer) {
  if (stack_.empty() || stack_.back().kind != kind || pending_key_) {
    throw std::logic_error("JsonWriter: a container closed out of place.");
  }
  const bool had_items = stack_.back().has_items;
  stack_.pop_back();
  // After the pop the depth is the parent's, which lines the closer up with the line that opened
  // the container. An object whose members were all omitted nulls has no items and stays `{}`.
  if (had_items && style_.indented) NewLine(stack_.size());
  out_.push_back(closer);
  return *this;
}

JsonWriter& JsonWriter::EndObject() { return Close(Container::kObject, '}'); }
JsonWriter& JsonWriter::EndArray() { return Close(Container::kArray, ']'); }

JsonWriter& JsonWriter::Key(std::string_view name) {
  if (stack_.empty() || stack_.back().kind != Container::kObject || pending_key_) {
    throw std::logic_error("JsonWriter: Key outside an object or twice in a row.");
  }
  // Only stored: writing is left to BeforeValue, which lets Null drop the member without a trace.
  pending_key_.emplace(name);
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view value) {
  BeforeValue();
  if (!sink_) {
    AppendJsonString(out_, value, style_.escaping);
    return *this;
  }
  out_.push_back('"');
  // `chunk_` also bounds each plain run, so the buffer size is checked during a long string and
  // not just after it.
  AppendJsonStringBody(out_, value, style_.escaping, chunk_, [this] {
    if (out_.size() >= chunk_) Flush();
  });
  out_.push_back('"');
  return *this;
}

void JsonWriter::StreamTo(std::function<void(std::string_view)> sink, size_t chunk) {
  sink_ = std::move(sink);
  chunk_ = chunk;
}

void JsonWriter::Flush() {
  if (!sink_ || out_.empty()) return;
  // The view is good only during the call, since the buffer is cleared straight after; a sink that
  // keeps the text must copy it.
  sink_(out_);
  out_.clear();
}

JsonWriter& JsonWriter::NullableString(const std::optional<std::string>& value) {
  return value ? String(*value) : Null();
}

JsonWriter& JsonWriter::Number(double value) {
  // Branches off before BeforeValue, because Null calls it itself and it must run once per value.
  // A non-finite member therefore also follows `omit_null_members`.
  if (!std::isfinite(value)) return Null();
  BeforeValue();
  out_.append(FormatDouble(value));
  return *this;
}

JsonWriter& JsonWriter::Int(int64_t value) {
  BeforeValue();
  out_.append(FormatInt(value));
  return *this;
}

JsonWriter& JsonWriter::UInt(uint64_t value) {
  BeforeValue();
  out_.append(FormatUInt(value));
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  out_.append(value ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::Null() {
  // Leaves before BeforeValue, so no comma is written and `has_items` stays as it was. Array
  // elements and a root null have no pending key and are written.
  if (style_.omit_null_members && pending_key_ && !stack_.empty() &&
      stack_.back().kind == Container::kObject) {
    pending_key_.reset();
    return *this;
  }
  BeforeValue();
  out_.append("null");
  return *this;
}

JsonWriter& JsonWriter::Raw(std::string_view json) {
  BeforeValue();
  out_.append(json);
  return *this;
}

// Recurses once per nesting level, so stack use follows the depth of the value. Both nlohmann
// document types share one `value_t`, which lets the same labels serve them.
template <typename Json>
void JsonWriter::WriteDocument(const Json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object:
      BeginObject();
      for (auto it = value.begin(); it != value.end(); ++it) {
        Key(it.key());
        WriteDocument(it.value());
      }
      EndObject();
      break;
    case nlohmann::json::value_t::array:
      BeginArray();
      for (const auto& element : value) WriteDocument(element);
      EndArray();
      break;
    case nlohmann::json::value_t::string:
      String(value.template get_ref<const std::string&>());
      break;
    case nlohmann::json::value_t::boolean:
      Bool(value.template get<bool>());
      break;
    case nlohmann::json::value_t::number_integer:
      Int(value.template get<int64_t>());
      break;
    case nlohmann::json::value_t::number_unsigned:
      UInt(value.template get<uint64_t>());
      break;
    case nlohmann::json::value_t::number_float:
      Number(value.template get<double>());
      break;
    case nlohmann::json::value_t::binary:
      // JSON has no binary type: the bytes 01 FF come out as the array [1,255], and a subtype is
      // dropped.
      BeginArray();
      for (uint8_t b : value.get_binary()) UInt(b);
      EndArray();
      break;
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      Null();
      break;
  }
}

JsonWriter& JsonWriter::Value(const nlohmann::ordered_json& value) {
  WriteDocument(value);
  return *this;
}

JsonWriter& JsonWriter::Value(const nlohmann::json& value) {
  WriteDocument(value);
  return *this;
}

std::string ToJson(const nlohmann::ordered_json& value, const JsonStyle& style) {
  JsonWriter writer(style);
  writer.Value(value);
  return std::move(writer).Take();
}

std::string ToJson(const nlohmann::json& value, const JsonStyle& style) {
  JsonWriter writer(style);
  writer.Value(value);
  return std::move(writer).Take();
}

}  // namespace drov::common

#include "infrastructure/config/config_json_flattener.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "common/json_parse.h"
#include "common/text.h"

namespace drov::infrastructure::config {
namespace {

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Index just past the comment that starts at `i`, or `i` when none does. An
// unterminated block comment runs to the end; the parser reports it.
std::size_t SkipComment(std::string_view text, std::size_t i) {
  if (i + 1 >= text.size() || text[i] != '/') return i;
  if (text[i + 1] == '/') {
    std::size_t end = text.find_first_of("\r\n", i + 2);
    return end == std::string_view::npos ? text.size() : end;
  }
  if (text[i + 1] == '*') {
    std::size_t end = text.find("*/", i + 2);
    return end == std::string_view::npos ? text.size() : end + 2;
  }
  return i;
}

std::size_t NextSignificant(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    if (IsJsonSpace(text[i])) {
      ++i;
      continue;
    }
    std::size_t after = SkipComment(text, i);
    if (after == i) return i;
    i = after;
  }
  return i;
}

/// The parser's message with the place it names moved to the last character
/// it read before `end` that is not white space: it counts the line break it
/// stopped at, so `"enabled": tru` followed by a line break would be
/// reported at column 0 of the next line.
std::string AtLastCharacterRead(std::string message, std::string_view text, std::size_t end) {
  constexpr std::string_view kAt = "parse error at line ";
  const std::size_t at = message.find(kAt);
  const std::size_t rest = message.find(": ", at == std::string::npos ? 0 : at);
  if (at == std::string::npos || rest == std::string::npos) return message;
  end = std::min(end, text.size());
  while (end > 0 && IsJsonSpace(text[end - 1])) --end;
  std::size_t line = 1;
  std::size_t column = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;  // characters, not bytes
    }
  }
  return message.substr(0, at) + std::string(kAt) + std::to_string(line) + ", column " +
         std::to_string(std::max<std::size_t>(column, 1)) + message.substr(rest);
}

/// Builds the flattened entries from parser events. Errors are recorded and
/// stop the parse (returning false) rather than throwing through the parser.
class FlatteningHandler : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit FlatteningHandler(std::string_view text) : text_(text) {}

  bool null() override { return Scalar("null", std::nullopt, ConfigValueKind::kNull); }
  bool boolean(bool value) override {
    return Scalar(value ? "true" : "false", std::string(value ? "True" : "False"), ConfigValueKind::kBoolean);
  }
  bool number_integer(number_integer_t value) override {
    return Scalar("a number", std::to_string(value), ConfigValueKind::kNumber);
  }
  bool number_unsigned(number_unsigned_t value) override {
    return Scalar("a number", std::to_string(value), ConfigValueKind::kNumber);
  }
  // The raw token keeps the number's text as written ("1.50" stays "1.50").
  bool number_float(number_float_t, const string_t& text) override {
    return Scalar("a number", text, ConfigValueKind::kNumber);
  }
  bool string(string_t& value) override { return Scalar("a string", std::move(value), ConfigValueKind::kText); }
  bool binary(binary_t&) override { return Fail("Unsupported JSON token 'Binary' was found."); }

  bool start_object(std::size_t) override { return StartContainer(false); }
  bool end_object() override { return EndContainer(); }
  bool start_array(std::size_t) override { return StartContainer(true); }
  bool end_array() override { return EndContainer(); }

  bool key(string_t& name) override {
    frames_.back().empty = false;
    path_.push_back(std::move(name));
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
    return Fail(AtLastCharacterRead(common::ShortJsonParseMessage(error.what()), text_, position));
  }

  std::vector<ConfigEntry> TakeEntries() { return std::move(entries_); }
  const std::string& error() const { return error_; }

 private:
  struct Frame {
    bool array = false;
    std::size_t next_index = 0;
    bool empty = true;
  };

  bool Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  // `what` in plain words: "an array", "a string", …
  bool RootIsNot(const char* what) {
    return Fail(std::string("The configuration must be a JSON object ({ … }), not ") + what + ".");
  }

  // Array items get their index segment before their value is visited;
  // object members got theirs from key().
  void BeginValue() {
    Frame& frame = frames_.back();
    if (frame.array) {
      frame.empty = false;
      path_.push_back(std::to_string(frame.next_index++));
    }
  }

  void EndValue() { path_.pop_back(); }

  bool Scalar(const char* name, std::optional<std::string> value, ConfigValueKind kind) {
    if (frames_.empty()) return RootIsNot(name);
    BeginValue();
    bool added = Add(std::move(value), kind);
    EndValue();
    return added;
  }

  bool StartContainer(bool array) {
    if (frames_.empty()) {
      if (array) return RootIsNot("an array");
    } else {
      BeginValue();
    }
    frames_.push_back(Frame{array, 0, true});
    return true;
  }

  bool EndContainer() {
    const bool empty = frames_.back().empty;
    const bool array = frames_.back().array;
    frames_.pop_back();
    bool ok = true;
    if (empty && !path_.empty()) {
      ok = Add(std::string(), array ? ConfigValueKind::kEmptyList : ConfigValueKind::kEmptyObject);
    }
    if (!frames_.empty()) EndValue();
    return ok;
  }

  bool Add(std::optional<std::string> value, ConfigValueKind kind) {
    std::string key = common::Join(path_, ":");
    if (!seen_keys_.insert(common::ToUpperInvariant(key)).second) {
      return Fail("A duplicate key '" + key + "' was found.");
    }
    entries_.push_back(ConfigEntry{std::move(key), std::move(value), kind});
    return true;
  }

  std::string_view text_;
  std::vector<Frame> frames_;
  std::vector<std::string> path_;
  std::vector<ConfigEntry> entries_;
  std::unordered_set<std::string> seen_keys_;
  std::string error_;
};

}  // namespace

std::string BlankTrailingCommas(std::string_view text) {
  std::string out(text);
  // Last significant character outside strings and comments; a comma only
  // trails when it follows a value, so "[,]" stays an error.
  char last = '\0';
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (IsJsonSpace(c)) {
      ++i;
      continue;
    }
    std::size_t after_comment = SkipComment(text, i);
    if (after_comment != i) {
      i = after_comment;
      continue;
    }
    if (c == '"') {
      ++i;
      while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
      ++i;
      last = '"';
      continue;
    }
    if (c == ',') {
      std::size_t next = NextSignificant(text, i + 1);
      bool closes = next < text.size() && (text[next] == '}' || text[next] == ']');
      bool after_value = last != '\0' && last != '{' && last != '[' && last != ',' && last != ':';
      if (closes && after_value) {
        out[i] = ' ';
        ++i;
        continue;
      }
    }
    last = c;
    ++i;
  }
  return out;
}

std::vector<ConfigEntry> FlattenConfigJson(std::string_view text) {
  std::string prepared = BlankTrailingCommas(text);
  FlatteningHandler handler(prepared);
  bool ok = nlohmann::json::sax_parse(prepared, &handler, nlohmann::json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/true);
  if (!ok || !handler.error().empty()) {
    throw ConfigFormatError(handler.error().empty() ? "The configuration is not valid JSON."
                                                    : handler.error());
  }
  return handler.TakeEntries();
}

}  // namespace drov::infrastructure::config

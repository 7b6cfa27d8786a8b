#include "infrastructure/config/config_json_flattener.h"

#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include <nlohmann/json.hpp>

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

/// Builds the flattened entries from parser events. Errors are recorded and
/// stop the parse (returning false) rather than throwing through the parser.
class FlatteningHandler : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return Scalar("Null", std::nullopt); }
  bool boolean(bool value) override {
    return Scalar(value ? "True" : "False", std::string(value ? "True" : "False"));
  }
  bool number_integer(number_integer_t value) override {
    return Scalar("Number", std::to_string(value));
  }
  bool number_unsigned(number_unsigned_t value) override {
    return Scalar("Number", std::to_string(value));
  }
  // The raw token keeps the number's text as written ("1.50" stays "1.50").
  bool number_float(number_float_t, const string_t& text) override { return Scalar("Number", text); }
  bool string(string_t& value) override { return Scalar("String", std::move(value)); }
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

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    return Fail(error.what());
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

  bool RootIsNot(const char* kind) {
    return Fail(std::string("Top-level JSON element must be an object. Instead, '") + kind +
                "' was found.");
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

  bool Scalar(const char* kind, std::optional<std::string> value) {
    if (frames_.empty()) return RootIsNot(kind);
    BeginValue();
    bool added = Add(std::move(value));
    EndValue();
    return added;
  }

  bool StartContainer(bool array) {
    if (frames_.empty()) {
      if (array) return RootIsNot("Array");
    } else {
      BeginValue();
    }
    frames_.push_back(Frame{array, 0, true});
    return true;
  }

  bool EndContainer() {
    bool empty = frames_.back().empty;
    frames_.pop_back();
    bool ok = true;
    if (empty && !path_.empty()) ok = Add(std::string());
    if (!frames_.empty()) EndValue();
    return ok;
  }

  bool Add(std::optional<std::string> value) {
    std::string key = common::Join(path_, ":");
    if (!seen_keys_.insert(common::ToUpperInvariant(key)).second) {
      return Fail("A duplicate key '" + key + "' was found.");
    }
    entries_.push_back(ConfigEntry{std::move(key), std::move(value)});
    return true;
  }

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
  FlatteningHandler handler;
  bool ok = nlohmann::json::sax_parse(prepared, &handler, nlohmann::json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/true);
  if (!ok || !handler.error().empty()) {
    throw ConfigFormatError(handler.error().empty() ? "The configuration is not valid JSON."
                                                    : handler.error());
  }
  return handler.TakeEntries();
}

}  // namespace drov::infrastructure::config

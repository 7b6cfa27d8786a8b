#include "infrastructure/hooks/json_text_editor.h"

#include <stdexcept>
#include <utility>

#include "common/json_writer.h"
#include "common/text.h"
#include "infrastructure/hooks/config_file.h"

namespace drov::infrastructure::hooks {
namespace {

using common::JsonNode;
using Span = JsonTextEditor::Span;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Finds where each value of an already validated JSON text lies.
class SpanScanner {
 public:
  explicit SpanScanner(std::string_view text) : text_(text) {}

  Span Scan() {
    size_t pos = 0;
    return Value(pos, SkipSpace(pos));
  }

 private:
  size_t SkipSpace(size_t& pos) const {
    while (pos < text_.size() && IsSpace(text_[pos])) ++pos;
    return pos;
  }

  // `pos` is at the opening quote; returns the position after the closing one.
  size_t SkipString(size_t pos) const {
    for (++pos; pos < text_.size() && text_[pos] != '"'; ++pos) {
      if (text_[pos] == '\\') ++pos;
    }
    return pos + 1;
  }

  Span Value(size_t& pos, size_t start) {
    Span span;
    span.begin = pos;
    span.start = start;
    const char c = text_[pos];
    if (c == '{' || c == '[') {
      span.kind = c;
      const char close = c == '{' ? '}' : ']';
      ++pos;
      SkipSpace(pos);
      while (text_[pos] != close) {
        const size_t child_start = pos;
        if (c == '{') {
          pos = SkipString(pos);
          SkipSpace(pos);
          ++pos;  // ':'
          SkipSpace(pos);
        }
        span.children.push_back(Value(pos, child_start));
        SkipSpace(pos);
        if (text_[pos] == ',') {
          ++pos;
          SkipSpace(pos);
        }
      }
      ++pos;
    } else if (c == '"') {
      pos = SkipString(pos);
    } else {
      while (pos < text_.size() && !IsSpace(text_[pos]) && text_[pos] != ',' && text_[pos] != ']' &&
             text_[pos] != '}') {
        ++pos;
      }
    }
    span.end = pos;
    return span;
  }

  std::string_view text_;
};

bool HasLineBreak(std::string_view text, size_t begin, size_t end) {
  return text.substr(begin, end - begin).find('\n') != std::string_view::npos;
}

/// How members and elements are joined on one line: after the colon and
/// after the comma, a space or nothing.
struct Separators {
  std::string colon = ": ";
  std::string comma_gap = " ";
};

// The separators a stretch of JSON text uses, outside strings; a comma that
// ends a line says nothing about one-line joins.
std::optional<Separators> FindSeparators(std::string_view text) {
  std::optional<std::string> colon;
  std::optional<std::string> gap;
  for (size_t i = 0; i < text.size() && !(colon && gap); ++i) {
    if (text[i] == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      continue;
    }
    const char next = i + 1 < text.size() ? text[i + 1] : '\n';
    if (text[i] == ':' && !colon) colon = next == ' ' ? ": " : ":";
    if (text[i] == ',' && !gap && next != '\n' && next != '\r') gap = next == ' ' ? " " : "";
  }
  if (!colon && !gap) return std::nullopt;
  Separators found;
  if (colon) found.colon = *colon;
  found.comma_gap = gap ? *gap : (found.colon == ": " ? " " : "");
  if (!colon) found.colon = found.comma_gap.empty() ? ":" : ": ";
  return found;
}

std::string KeyText(std::string_view name) { return common::JsonQuote(name, common::JsonEscaping::kMinimal); }

/// How a new value is written: on lines of its own or on one line.
struct Layout {
  bool multiline = true;
  std::string unit = "  ";
  std::string line_break = "\n";
  Separators separators;
};

void Write(const JsonNode& value, const Layout& layout, const std::string& indent, std::string& out) {
  const bool object = value.is_object();
  if (!object && !value.is_array()) {
    out += CompactJsonText(value);
    return;
  }
  const size_t count = object ? value.members().size() : value.elements().size();
  out += object ? '{' : '[';
  const std::string inner = indent + layout.unit;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    if (layout.multiline) {
      out += layout.line_break + inner;
    } else if (i > 0) {
      out += layout.separators.comma_gap;
    }
    if (object) {
      out += KeyText(value.members()[i].name) + layout.separators.colon;
      Write(value.members()[i].value, layout, inner, out);
    } else {
      Write(value.elements()[i], layout, inner, out);
    }
  }
  if (layout.multiline && count > 0) out += layout.line_break + indent;
  out += object ? '}' : ']';
}

// The white space that starts the first indented line: the root's members
// sit one level deep, so that is the file's unit of indentation.
std::string IndentUnit(std::string_view text) {
  for (std::string_view line : common::SplitLines(text)) {
    const size_t end = line.find_first_not_of(" \t");
    if (end == 0 || end == std::string_view::npos) continue;
    return std::string(line.substr(0, end));
  }
  return "  ";
}

}  // namespace

JsonTextEditor::JsonTextEditor(std::string text, JsonNode root) : text_(std::move(text)), root_(std::move(root)) {
  spans_ = SpanScanner(text_).Scan();
}

JsonTextEditor JsonTextEditor::Parse(const std::string& path, std::string text) {
  JsonNode root = ParseJsonSettings(path, text);
  JsonTextEditor editor(std::move(text), std::move(root));
  // The literal null read as an empty object: the text says so too.
  if (editor.spans_.kind == 0) {
    editor.text_.replace(editor.spans_.begin, editor.spans_.end - editor.spans_.begin, "{}");
    editor.Reload();
  }
  return editor;
}

JsonTextEditor JsonTextEditor::Empty() { return JsonTextEditor("{}", JsonNode::Object()); }

void JsonTextEditor::Reload() {
  common::Result<JsonNode, std::string> parsed = common::ParseStrictJson(text_);
  if (!parsed.IsOk()) throw std::logic_error("A JSON edit left invalid JSON: " + parsed.Error());
  root_ = std::move(parsed).Value();
  spans_ = SpanScanner(text_).Scan();
}

std::optional<size_t> JsonTextEditor::MemberIndex(const JsonNode& object, std::string_view name) {
  for (size_t i = 0; i < object.members().size(); ++i) {
    if (object.members()[i].name == name) return i;
  }
  return std::nullopt;
}

const JsonNode& JsonTextEditor::At(const Path& path) const {
  const JsonNode* node = &root_;
  for (size_t index : path) node = node->is_object() ? &node->members().at(index).value : &node->elements().at(index);
  return *node;
}

const Span& JsonTextEditor::SpanAt(const Path& path) const {
  const Span* span = &spans_;
  for (size_t index : path) {
    if (index >= span->children.size()) throw std::out_of_range("No JSON value at that place.");
    span = &span->children[index];
  }
  return *span;
}

std::string JsonTextEditor::LineIndent(size_t position) const {
  const size_t line_start = text_.rfind('\n', position == 0 ? 0 : position - 1);
  const size_t begin = line_start == std::string::npos || position == 0 ? 0 : line_start + 1;
  size_t end = begin;
  while (end < text_.size() && (text_[end] == ' ' || text_[end] == '\t')) ++end;
  return text_.substr(begin, end - begin);
}

bool JsonTextEditor::IsMultiline(const Path& container) const {
  const Span& span = SpanAt(container);
  if (!span.children.empty()) return HasLineBreak(text_, span.begin, span.children.front().start);
  // An empty container shows no layout of its own: its parent's decides.
  if (container.empty()) return true;
  return IsMultiline(Path(container.begin(), container.end() - 1));
}

std::string JsonTextEditor::ChildIndent(const Path& container) const {
  const Span& span = SpanAt(container);
  if (!span.children.empty()) {
    const size_t start = span.children.back().start;
    const std::string indent = LineIndent(start);
    const size_t line_start = start - indent.size();
    if (line_start == 0 || text_[line_start - 1] == '\n') return indent;
  }
  return LineIndent(span.begin) + IndentUnit(text_);
}

std::string JsonTextEditor::FormatFor(const Path& container, const Span* reference, const std::string& indent,
                                      const JsonNode& value) const {
  const Span& span = SpanAt(container);
  Layout layout;
  layout.unit = IndentUnit(text_);
  layout.line_break = std::string(LineBreakOf(text_));
  layout.multiline = IsMultiline(container);
  std::optional<Separators> separators;
  // A one-line value beside (or in place of) the new one: write it so too.
  if (reference != nullptr && reference->kind != 0 && !reference->children.empty()) {
    if (!HasLineBreak(text_, reference->begin, reference->end)) layout.multiline = false;
    separators = FindSeparators(std::string_view(text_).substr(reference->begin, reference->end - reference->begin));
  }
  if (!separators) separators = FindSeparators(std::string_view(text_).substr(span.begin, span.end - span.begin));
  if (!separators) separators = FindSeparators(text_);
  if (separators) layout.separators = *separators;
  std::string out;
  Write(value, layout, indent, out);
  return out;
}

void JsonTextEditor::Insert(const Path& container, const std::string& child_text, const std::string& child_indent) {
  const Span& span = SpanAt(container);
  const bool multiline = IsMultiline(container);
  const std::string line_break(LineBreakOf(text_));
  if (span.children.empty()) {
    const std::string inside =
        multiline ? line_break + child_indent + child_text + line_break + LineIndent(span.begin) : child_text;
    text_.replace(span.begin + 1, span.end - 1 - (span.begin + 1), inside);
  } else {
    std::string gap = line_break + child_indent;
    if (!multiline) {
      const std::optional<Separators> separators =
          FindSeparators(std::string_view(text_).substr(span.begin, span.end - span.begin));
      gap = separators ? separators->comma_gap : Separators().comma_gap;
    }
    text_.insert(span.children.back().end, "," + gap + child_text);
  }
  Reload();
}

void JsonTextEditor::AppendMember(const Path& object, std::string_view name, const JsonNode& value) {
  const Span& span = SpanAt(object);
  if (span.kind != '{') throw std::logic_error("Members go into objects only.");
  const std::string indent = ChildIndent(object);
  const Span* reference = span.children.empty() ? nullptr : &span.children.back();
  std::optional<Separators> separators =
      FindSeparators(std::string_view(text_).substr(span.begin, span.end - span.begin));
  if (!separators) separators = FindSeparators(text_);
  const std::string colon = separators ? separators->colon : Separators().colon;
  Insert(object, KeyText(name) + colon + FormatFor(object, reference, indent, value), indent);
}

void JsonTextEditor::AppendElement(const Path& array, const JsonNode& value) {
  const Span& span = SpanAt(array);
  if (span.kind != '[') throw std::logic_error("Elements go into arrays only.");
  const std::string indent = ChildIndent(array);
  const Span* reference = span.children.empty() ? nullptr : &span.children.back();
  Insert(array, FormatFor(array, reference, indent, value), indent);
}

void JsonTextEditor::Replace(const Path& at, const JsonNode& value) {
  if (at.empty()) throw std::logic_error("The root is never replaced.");
  const Span& span = SpanAt(at);
  const Path container(at.begin(), at.end() - 1);
  const std::string text = FormatFor(container, span.kind != 0 ? &span : nullptr, LineIndent(span.start), value);
  text_.replace(span.begin, span.end - span.begin, text);
  Reload();
}

void JsonTextEditor::RemoveChild(const Path& container, size_t index) {
  const Span& span = SpanAt(container);
  const std::vector<Span>& children = span.children;
  if (index >= children.size()) throw std::out_of_range("No JSON value at that place.");
  if (children.size() == 1) {
    text_.erase(span.begin + 1, span.end - 1 - (span.begin + 1));
  } else if (index + 1 == children.size()) {
    text_.erase(children[index - 1].end, children[index].end - children[index - 1].end);
  } else {
    text_.erase(children[index].start, children[index + 1].start - children[index].start);
  }
  Reload();
}

}  // namespace drov::infrastructure::hooks

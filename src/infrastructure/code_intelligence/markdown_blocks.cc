#include "infrastructure/code_intelligence/markdown_blocks.h"

#include <array>
#include <optional>

#include "common/text.h"

namespace drov::infrastructure::code_intelligence {
namespace {

bool IsBlank(std::string_view s) {
  return s.find_first_not_of(" \t\r") == std::string_view::npos;
}

std::string_view TrimBlanks(std::string_view s) {
  size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// Tag names and the end markers of HTML blocks match ASCII letters in
// either case, and nothing else.
bool StartsWithAsciiIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && common::EqualsIgnoreCaseAscii(s.substr(0, prefix.size()), prefix);
}

bool ContainsAsciiIgnoreCase(std::string_view s, std::string_view needle) {
  for (size_t at = 0; at + needle.size() <= s.size(); ++at) {
    if (StartsWithAsciiIgnoreCase(s.substr(at), needle)) return true;
  }
  return false;
}

/// Spaces before the line's first character, when they are three or fewer
/// (more make the line indented code, or a continuation).
std::optional<size_t> BlockIndent(std::string_view line) {
  size_t indent = 0;
  while (indent < line.size() && line[indent] == ' ') ++indent;
  if (indent > 3 || (indent < line.size() && line[indent] == '\t')) return std::nullopt;
  return indent;
}

/// The level of an ATX heading line (`#` to `######`, then white space or
/// the end of the line), or 0.
int AtxLevel(std::string_view line, size_t* marker_at = nullptr) {
  std::optional<size_t> indent = BlockIndent(line);
  if (!indent) return 0;
  size_t end = *indent;
  while (end < line.size() && line[end] == '#') ++end;
  size_t hashes = end - *indent;
  if (hashes < 1 || hashes > 6) return 0;
  if (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') return 0;
  if (marker_at != nullptr) *marker_at = *indent;
  return static_cast<int>(hashes);
}

/// An ATX heading's text: the line after its hashes, trimmed, without a
/// closing run of hashes (one that stands alone or after white space).
std::string_view AtxText(std::string_view line, size_t marker_at, int level) {
  std::string_view text = TrimBlanks(line.substr(marker_at + static_cast<size_t>(level)));
  size_t closing = text.find_last_not_of('#');
  if (closing == std::string_view::npos) return {};
  if (closing + 1 < text.size() && (text[closing] == ' ' || text[closing] == '\t')) {
    text = TrimBlanks(text.substr(0, closing));
  }
  return text;
}

/// 1 for a setext underline of `=`, 2 for one of `-`, else 0.
int SetextUnderlineLevel(std::string_view line) {
  std::optional<size_t> indent = BlockIndent(line);
  if (!indent) return 0;
  std::string_view marks = TrimBlanks(line.substr(*indent));
  if (marks.empty() || (marks[0] != '=' && marks[0] != '-')) return 0;
  if (marks.find_first_not_of(marks[0]) != std::string_view::npos) return 0;
  return marks[0] == '=' ? 1 : 2;
}

/// `***`, `___` or `---` (spaces between allowed): a thematic break.
bool IsThematicBreak(std::string_view line) {
  std::optional<size_t> indent = BlockIndent(line);
  if (!indent) return false;
  char mark = 0;
  int count = 0;
  for (char c : line.substr(*indent)) {
    if (c == ' ' || c == '\t' || c == '\r') continue;
    if (mark == 0 && (c == '*' || c == '_' || c == '-')) mark = c;
    if (c != mark) return false;
    ++count;
  }
  return count >= 3;
}

/// The opening fence of a code block: its character and length, or 0.
size_t FenceLength(std::string_view line, char* fence_char) {
  std::optional<size_t> indent = BlockIndent(line);
  if (!indent || *indent >= line.size()) return 0;
  char c = line[*indent];
  if (c != '`' && c != '~') return 0;
  size_t end = *indent;
  while (end < line.size() && line[end] == c) ++end;
  size_t length = end - *indent;
  if (length < 3) return 0;
  // A backtick fence's info string holds no backtick (else it is inline code).
  if (c == '`' && line.substr(end).find('`') != std::string_view::npos) return 0;
  *fence_char = c;
  return length;
}

bool ClosesFence(std::string_view line, char fence_char, size_t fence_length) {
  std::optional<size_t> indent = BlockIndent(line);
  if (!indent) return false;
  std::string_view rest = TrimBlanks(line.substr(*indent));
  return rest.size() >= fence_length && rest.find_first_not_of(fence_char) == std::string_view::npos;
}

/// The length of a list item's marker at the start of `rest` (`-`, `*`,
/// `+`, or up to nine digits and `.` or `)`), followed by white space or the
/// line's end; 0 when there is none.
size_t ListMarkerLength(std::string_view rest) {
  size_t length = 0;
  if (!rest.empty() && (rest[0] == '-' || rest[0] == '*' || rest[0] == '+')) {
    length = 1;
  } else {
    while (length < rest.size() && length < 9 && rest[length] >= '0' && rest[length] <= '9') ++length;
    if (length == 0 || length >= rest.size() || (rest[length] != '.' && rest[length] != ')')) return 0;
    ++length;
  }
  if (length < rest.size() && rest[length] != ' ' && rest[length] != '\t' && rest[length] != '\r') {
    return 0;
  }
  return length;
}

/// A line without the markers of the containers it stands in: block
/// quotes (`>`) and the list item it opens (`-`, `1.`), which hold blocks
/// of their own (`> # x` and `- # x` are headings).
struct LineContent {
  std::string_view text;
  int quote_depth = 0;
  bool opens_list_item = false;
};

LineContent StripContainers(std::string_view line) {
  LineContent content{line};
  for (;;) {
    std::optional<size_t> indent = BlockIndent(content.text);
    if (!indent) break;
    std::string_view rest = content.text.substr(*indent);
    if (rest.starts_with('>')) {
      rest.remove_prefix(1);
      if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.remove_prefix(1);
      content.text = rest;
      ++content.quote_depth;
      continue;
    }
    // `- - -` and `* * *` are breaks, and a lone `-` under a paragraph is an
    // underline, not an empty item.
    if (IsThematicBreak(content.text) || SetextUnderlineLevel(content.text) > 0) break;
    size_t marker = ListMarkerLength(rest);
    if (marker == 0) break;
    rest.remove_prefix(marker);
    size_t padding = 0;
    while (padding < rest.size() && padding < 5 && rest[padding] == ' ') ++padding;
    // Five spaces open indented code inside the item: one belongs to the marker.
    rest.remove_prefix(padding == 5 ? 1 : padding);
    content.text = rest;
    content.opens_list_item = true;
  }
  return content;
}

/// How an HTML block ends: at a line holding one of its end markers, or
/// (end_markers empty) at a blank line.
struct HtmlBlock {
  std::array<std::string_view, 4> end_markers{};
};

bool EndsHtmlBlock(const HtmlBlock& block, std::string_view line) {
  if (block.end_markers[0].empty()) return IsBlank(line);
  for (std::string_view marker : block.end_markers) {
    if (!marker.empty() && ContainsAsciiIgnoreCase(line, marker)) return true;
  }
  return false;
}

bool IsTagNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

/// Whether `rest` (after "<" and an optional "/") starts with the tag name
/// `name` followed by white space, the line's end, ">" or "/>".
bool StartsWithTag(std::string_view rest, std::string_view name) {
  if (!StartsWithAsciiIgnoreCase(rest, name)) return false;
  rest.remove_prefix(name.size());
  return rest.empty() || rest[0] == ' ' || rest[0] == '\t' || rest[0] == '\r' || rest[0] == '>' ||
         rest.starts_with("/>");
}

/// An open tag `<name attr="v" …>` or a closing tag `</name>` that is the
/// whole line apart from white space.
bool IsLoneTag(std::string_view rest) {
  bool closing = rest.starts_with('/');
  if (closing) rest.remove_prefix(1);
  if (rest.empty() || !((rest[0] >= 'a' && rest[0] <= 'z') || (rest[0] >= 'A' && rest[0] <= 'Z'))) {
    return false;
  }
  size_t at = 0;
  while (at < rest.size() && IsTagNameChar(rest[at])) ++at;
  auto blanks = [&] {
    size_t from = at;
    while (at < rest.size() && (rest[at] == ' ' || rest[at] == '\t')) ++at;
    return at > from;
  };
  while (!closing) {  // attributes
    bool spaced = blanks();
    if (at >= rest.size() || rest[at] == '>' || rest[at] == '/') break;
    char c = rest[at];
    if (!spaced || !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':')) return false;
    while (at < rest.size() && (IsTagNameChar(rest[at]) || rest[at] == '_' || rest[at] == '.' || rest[at] == ':')) ++at;
    size_t before_value = at;
    blanks();
    if (at < rest.size() && rest[at] == '=') {
      ++at;
      blanks();
      if (at >= rest.size()) return false;
      if (rest[at] == '"' || rest[at] == '\'') {
        size_t close = rest.find(rest[at], at + 1);
        if (close == std::string_view::npos) return false;
        at = close + 1;
      } else {
        size_t from = at;
        while (at < rest.size() && std::string_view(" \t\"'=<>`").find(rest[at]) == std::string_view::npos) ++at;
        if (at == from) return false;
      }
    } else {
      at = before_value;
    }
  }
  blanks();
  if (!closing && at < rest.size() && rest[at] == '/') ++at;
  if (at >= rest.size() || rest[at] != '>') return false;
  return IsBlank(rest.substr(at + 1));
}

/// The HTML block a line opens, if any. `in_paragraph`: the line would
/// continue a paragraph, which only the first six kinds of block interrupt.
std::optional<HtmlBlock> HtmlBlockStart(std::string_view line, bool in_paragraph) {
  std::optional<size_t> indent = BlockIndent(line);
  if (!indent || *indent >= line.size() || line[*indent] != '<') return std::nullopt;
  std::string_view rest = line.substr(*indent + 1);
  for (std::string_view tag : {"script", "pre", "style", "textarea"}) {
    if (StartsWithTag(rest, tag)) return HtmlBlock{{"</script>", "</pre>", "</style>", "</textarea>"}};
  }
  if (rest.starts_with("!--")) return HtmlBlock{{"-->"}};
  if (rest.starts_with('?')) return HtmlBlock{{"?>"}};
  if (rest.starts_with("![CDATA[")) return HtmlBlock{{"]]>"}};
  if (rest.size() >= 2 && rest[0] == '!' &&
      ((rest[1] >= 'a' && rest[1] <= 'z') || (rest[1] >= 'A' && rest[1] <= 'Z'))) {
    return HtmlBlock{{">"}};
  }
  static constexpr std::string_view kBlockTags[] = {
      "address", "article", "aside",    "base",     "basefont", "blockquote", "body",
      "caption", "center",  "col",      "colgroup", "dd",       "details",    "dialog",
      "dir",     "div",     "dl",       "dt",       "fieldset", "figcaption", "figure",
      "footer",  "form",    "frame",    "frameset", "h1",       "h2",         "h3",
      "h4",      "h5",      "h6",       "head",     "header",   "hr",         "html",
      "iframe",  "legend",  "li",       "link",     "main",     "menu",       "menuitem",
      "nav",     "noframes", "ol",      "optgroup", "option",   "p",          "param",
      "search",  "section", "summary",  "table",    "tbody",    "td",         "tfoot",
      "th",      "thead",   "title",    "tr",       "track",    "ul"};
  std::string_view name = rest.starts_with('/') ? rest.substr(1) : rest;
  for (std::string_view tag : kBlockTags) {
    if (StartsWithTag(name, tag)) return HtmlBlock{};
  }
  if (!in_paragraph && IsLoneTag(rest)) return HtmlBlock{};
  return std::nullopt;
}

/// The line after front matter that opens the text (`---` to `---` or
/// `...`), or 0: its closing line would read as a setext underline.
size_t FirstLineAfterFrontmatter(const std::vector<std::string_view>& lines) {
  if (lines.empty() || TrimBlanks(lines[0]) != "---") return 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view text = TrimBlanks(lines[i]);
    if (text == "---" || text == "...") return i + 1;
  }
  return 0;
}

}  // namespace

std::vector<MarkdownHeadingSpan> ScanMarkdownHeadings(std::string_view content) {
  // Lines without their line feed (a carriage return stays), viewing `content`.
  std::vector<std::string_view> lines = common::SplitLines(content);
  auto start_of = [&](std::string_view text) { return static_cast<size_t>(text.data() - content.data()); };
  std::vector<MarkdownHeadingSpan> headings;
  enum class Block { kNone, kParagraph, kOther };
  Block block = Block::kNone;
  size_t paragraph_first = 0;  // index of the paragraph's first line
  int paragraph_quotes = 0;    // the block quotes the paragraph stands in
  char fence_char = 0;
  size_t fence_length = 0;     // non-zero inside a fenced code block
  std::optional<HtmlBlock> html;
  std::vector<std::string_view> stripped(lines.size());  // each line's content
  for (size_t i = FirstLineAfterFrontmatter(lines); i < lines.size(); ++i) {
    LineContent line = StripContainers(lines[i]);
    std::string_view text = line.text;
    stripped[i] = text;
    if (fence_length > 0) {
      if (ClosesFence(text, fence_char, fence_length)) fence_length = 0;
      continue;
    }
    if (html) {
      bool blank_ends = html->end_markers[0].empty();
      if (EndsHtmlBlock(*html, text)) html.reset();
      if (!blank_ends || html) continue;
      block = Block::kNone;  // the blank line that ended the block
      continue;
    }
    if (IsBlank(text)) {
      block = Block::kNone;
      continue;
    }
    bool continues_paragraph = block == Block::kParagraph && !line.opens_list_item &&
                               line.quote_depth == paragraph_quotes;
    if (continues_paragraph) {
      if (int level = SetextUnderlineLevel(text); level > 0) {
        std::vector<std::string_view> parts;
        for (size_t j = paragraph_first; j < i; ++j) parts.push_back(TrimBlanks(stripped[j]));
        std::string_view first = stripped[paragraph_first];
        size_t offset = first.find_first_not_of(" \t");
        headings.push_back({start_of(first) + offset, start_of(text) + text.size(), common::Join(parts, " ")});
        block = Block::kNone;
        continue;
      }
    }
    size_t marker_at = 0;
    if (int level = AtxLevel(text, &marker_at); level > 0) {
      headings.push_back({start_of(text) + marker_at, start_of(text) + text.size(),
                          std::string(AtxText(text, marker_at, level))});
      block = Block::kNone;
      continue;
    }
    if (size_t length = FenceLength(text, &fence_char); length > 0) {
      fence_length = length;
      block = Block::kNone;
      continue;
    }
    if (std::optional<HtmlBlock> opened = HtmlBlockStart(text, continues_paragraph)) {
      block = Block::kNone;
      // A block that ends on the line that opens it holds that line alone.
      if (!opened->end_markers[0].empty() && EndsHtmlBlock(*opened, text.substr(1))) continue;
      html = opened;
      continue;
    }
    if (IsThematicBreak(text)) {
      block = Block::kNone;
    } else if (line.opens_list_item) {
      block = Block::kOther;
    } else if (block == Block::kNone || (block == Block::kParagraph && !continues_paragraph)) {
      // Four spaces of indentation open indented code, not a paragraph.
      block = BlockIndent(text) ? Block::kParagraph : Block::kOther;
      paragraph_first = i;
      paragraph_quotes = line.quote_depth;
    }
  }
  return headings;
}

int MarkdownHeadingLevelAt(std::string_view content, size_t byte_start) {
  size_t start = std::min(byte_start, content.size());
  for (bool first = true; start <= content.size(); first = false) {
    size_t end = std::min(content.find('\n', start), content.size());
    std::string_view line = content.substr(start, end - start);
    if (first) {
      if (int level = AtxLevel(line); level > 0) return level;
    } else {
      std::string_view text = StripContainers(line).text;
      if (IsBlank(text)) break;
      if (int level = SetextUnderlineLevel(text); level > 0) return level;
    }
    start = end + 1;
  }
  return 1;
}

}  // namespace drov::infrastructure::code_intelligence

// The Markdown half of CodePatternExtractor: headings, code blocks, words and
// front matter by regular expressions, then parent edges and sections from
// the headings' positions and levels.

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "application/services/code_stable_id.h"
#include "common/text.h"
#include "infrastructure/code_intelligence/code_pattern_extractor.h"
#include "infrastructure/code_intelligence/code_patterns.h"
#include "infrastructure/code_intelligence/text_positions.h"

namespace drov::infrastructure::code_intelligence {

using application::services::CodeStableId;
using sdk::code_intelligence::CodeDependencyEdge;
using sdk::code_intelligence::CodeFileIdentity;
using sdk::code_intelligence::CodeReference;
using sdk::code_intelligence::CodeStructureDocument;
using sdk::code_intelligence::CodeSymbol;
using sdk::code_intelligence::ImmutableList;
using sdk::code_intelligence::MarkdownSection;
using sdk::code_intelligence::ProviderProvenance;

namespace {

constexpr double kHeadingConfidenceCap = 0.85;
constexpr double kCodeBlockConfidenceCap = 0.8;
constexpr double kIdentifierConfidenceCap = 0.5;
constexpr double kFrontmatterConfidence = 0.85;

ProviderProvenance Capped(const ProviderProvenance& provenance, double cap) {
  return provenance.WithConfidence(std::min(provenance.confidence, cap));
}

/// A heading with what edges and sections need of it: its level and where
/// it starts in bytes (spans count UTF-16 units).
struct PlacedHeading {
  const CodeSymbol* symbol = nullptr;
  size_t byte_start = 0;
  int level = 1;
};

/// Byte offsets of UTF-16 offsets given in ascending order, in one walk.
std::vector<size_t> ByteOffsetsOf(std::string_view text, const std::vector<int32_t>& sorted_utf16) {
  std::vector<size_t> bytes;
  bytes.reserve(sorted_utf16.size());
  size_t byte = 0;
  int64_t unit = 0;
  for (int32_t target : sorted_utf16) {
    while (unit < target && byte < text.size()) {
      common::DecodedChar c = common::DecodeUtf8At(text, byte);
      // An offset between the halves of a pair maps to the pair's start.
      if (unit + static_cast<int64_t>(common::Utf16Width(c.code_point)) > target) break;
      unit += static_cast<int64_t>(common::Utf16Width(c.code_point));
      byte += c.length;
    }
    bytes.push_back(byte);
  }
  return bytes;
}

// --- Block structure -------------------------------------------------------
// Headings follow the block rules of CommonMark that decide them: a `#` line
// inside a fenced code block or indented code is code, a paragraph over a
// line of `=` or `-` is a heading, a heading's text may hold `#`, and a run
// of hashes alone is an empty heading.

bool IsBlank(std::string_view s) {
  return s.find_first_not_of(" \t\r") == std::string_view::npos;
}

std::string_view TrimBlanks(std::string_view s) {
  size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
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

bool StartsListItemOrQuote(std::string_view line) {
  std::optional<size_t> indent = BlockIndent(line);
  if (!indent) return false;
  std::string_view rest = line.substr(*indent);
  if (rest.starts_with('>')) return true;
  if (rest.size() >= 2 && (rest[0] == '-' || rest[0] == '*' || rest[0] == '+') &&
      (rest[1] == ' ' || rest[1] == '\t')) {
    return true;
  }
  size_t digits = 0;
  while (digits < rest.size() && digits < 9 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  return digits > 0 && digits + 1 < rest.size() && (rest[digits] == '.' || rest[digits] == ')') &&
         (rest[digits + 1] == ' ' || rest[digits + 1] == '\t');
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

/// A heading as the block scan finds it (byte offsets).
struct HeadingSpan {
  size_t start = 0;  // the first hash, or the paragraph's first character
  size_t end = 0;    // the end of the heading's last line, before its line feed
  std::string name;
};

std::vector<HeadingSpan> ScanHeadings(std::string_view content) {
  // Lines without their line feed (a carriage return stays), viewing `content`.
  std::vector<std::string_view> lines = common::SplitLines(content);
  auto start_of = [&](std::string_view line) { return static_cast<size_t>(line.data() - content.data()); };
  std::vector<HeadingSpan> headings;
  enum class Block { kNone, kParagraph, kOther };
  Block block = Block::kNone;
  size_t paragraph_first = 0;  // index of the paragraph's first line
  char fence_char = 0;
  size_t fence_length = 0;     // non-zero inside a fenced code block
  for (size_t i = FirstLineAfterFrontmatter(lines); i < lines.size(); ++i) {
    std::string_view text = lines[i];
    if (fence_length > 0) {
      if (ClosesFence(text, fence_char, fence_length)) fence_length = 0;
      continue;
    }
    if (IsBlank(text)) {
      block = Block::kNone;
      continue;
    }
    if (block == Block::kParagraph) {
      if (int level = SetextUnderlineLevel(text); level > 0) {
        std::vector<std::string_view> parts;
        for (size_t j = paragraph_first; j < i; ++j) parts.push_back(TrimBlanks(lines[j]));
        std::string_view first = lines[paragraph_first];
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
    if (IsThematicBreak(text)) {
      block = Block::kNone;
    } else if (StartsListItemOrQuote(text)) {
      block = Block::kOther;
    } else if (block == Block::kNone) {
      // Four spaces of indentation open indented code, not a paragraph.
      block = BlockIndent(text) ? Block::kParagraph : Block::kOther;
      paragraph_first = i;
    }
  }
  return headings;
}

/// The level of the heading starting at `byte_start`: its hashes, or its
/// setext underline; 1 when the line opens no heading.
int LevelAtByte(std::string_view content, size_t byte_start) {
  size_t start = std::min(byte_start, content.size());
  for (bool first = true; start <= content.size(); first = false) {
    size_t end = std::min(content.find('\n', start), content.size());
    std::string_view line = content.substr(start, end - start);
    if (first) {
      if (int level = AtxLevel(line); level > 0) return level;
    } else if (IsBlank(line)) {
      break;
    } else if (int level = SetextUnderlineLevel(line); level > 0) {
      return level;
    }
    start = end + 1;
  }
  return 1;
}

/// The headings among `symbols`, sorted by start (stable), with levels.
std::vector<PlacedHeading> PlaceHeadings(std::string_view content,
                                         std::span<const CodeSymbol> symbols) {
  std::vector<PlacedHeading> headings;
  for (const CodeSymbol& symbol : symbols) {
    if (symbol.kind == "heading") headings.push_back({&symbol});
  }
  std::stable_sort(headings.begin(), headings.end(), [](const PlacedHeading& a, const PlacedHeading& b) {
    return a.symbol->span.start_byte < b.symbol->span.start_byte;
  });
  std::vector<int32_t> starts;
  starts.reserve(headings.size());
  for (const PlacedHeading& heading : headings) starts.push_back(heading.symbol->span.start_byte);
  std::vector<size_t> bytes = ByteOffsetsOf(content, starts);
  for (size_t i = 0; i < headings.size(); ++i) {
    headings[i].byte_start = bytes[i];
    headings[i].level = LevelAtByte(content, bytes[i]);
  }
  return headings;
}

/// Index of the closest ancestor of headings[index]: walking back, the first
/// heading of a lower level.
std::optional<size_t> ClosestAncestorOf(const std::vector<PlacedHeading>& headings, size_t index) {
  int level = headings[index].level;
  if (level == 1) return std::nullopt;  // nothing ranks higher
  for (size_t i = index; i-- > 0;) {
    if (headings[i].level < level) return i;
  }
  return std::nullopt;
}

/// The heading's index, found by id as a caller holding only the symbol
/// finds it.
std::optional<size_t> IndexOf(const std::vector<PlacedHeading>& headings,
                              const CodeSymbol& heading) {
  auto found = std::find_if(headings.begin(), headings.end(), [&](const PlacedHeading& placed) {
    return placed.symbol->id == heading.id;
  });
  if (found == headings.end()) return std::nullopt;
  return static_cast<size_t>(found - headings.begin());
}

std::string HeadingPath(const std::vector<PlacedHeading>& headings, size_t index) {
  std::vector<std::string_view> names{headings[index].symbol->name};
  for (std::optional<size_t> parent = ClosestAncestorOf(headings, index); parent;
       parent = ClosestAncestorOf(headings, *parent)) {
    names.push_back(headings[*parent].symbol->name);
  }
  std::reverse(names.begin(), names.end());
  return common::Join(names, "/");
}

/// A symbol over the bytes [byte_start, byte_start + byte_length).
CodeSymbol MakeSymbol(const CodeFileIdentity& file, const TextPositions& positions,
                      size_t byte_start, size_t byte_length, std::string kind, std::string name,
                      ProviderProvenance provenance) {
  int32_t start = positions.Utf16Offset(byte_start);
  return CodeSymbol{
      .id = CodeStableId::ForSymbol(file.relative_path, kind, name, start),
      .file_path = file.relative_path,
      .language = file.language,
      .name = std::move(name),
      .kind = std::move(kind),
      .span = positions.SpanForBytes(byte_start, byte_length),
      .provenance = std::move(provenance),
  };
}

std::vector<CodeSymbol> Headings(const CodeFileIdentity& file, const TextPositions& positions,
                                 const ProviderProvenance& provenance) {
  std::vector<CodeSymbol> headings;
  ProviderProvenance capped = Capped(provenance, kHeadingConfidenceCap);
  for (HeadingSpan& heading : ScanHeadings(positions.Text())) {
    headings.push_back(MakeSymbol(file, positions, heading.start, heading.end - heading.start,
                                  "heading", std::move(heading.name), capped));
  }
  return headings;
}

std::vector<CodeSymbol> CodeBlocks(const CodeFileIdentity& file, const TextPositions& positions,
                                   const ProviderProvenance& provenance) {
  std::vector<CodeSymbol> blocks;
  ProviderProvenance capped = Capped(provenance, kCodeBlockConfidenceCap);
  GetPattern(CodePattern::kMarkdownCodeBlock)
      .VisitMatches(positions.Subject(), [&](const common::RegexMatch& match) {
        std::string_view language = common::Trim(match.Group(1).value);
        if (language.empty()) language = "unknown";
        std::string name = language == "unknown" ? "code-block" : std::string(language) + "-block";
        blocks.push_back(MakeSymbol(file, positions, match.Index(), match.Length(), "code-block",
                                    std::move(name), capped));
        return true;
      });
  return blocks;
}

std::vector<CodeReference> Words(const CodeFileIdentity& file, const TextPositions& positions,
                                 const ProviderProvenance& provenance) {
  std::vector<CodeReference> words;
  common::SharedString file_path(file.relative_path);
  ProviderProvenance capped = Capped(provenance, kIdentifierConfidenceCap);
  GetPattern(CodePattern::kMarkdownWord)
      .VisitMatches(positions.Subject(), [&](const common::RegexMatch& match) {
        std::string_view word = match.Value();
        // The pattern is ASCII: bytes are characters.
        if (word.size() < 2 || word[0] < 'a' || word[0] > 'z') return true;
        int32_t start = positions.Utf16Offset(match.Index());
        words.push_back(CodeReference{
            .id = CodeStableId::ForReference(file.relative_path, "identifier", word, start),
            .file_path = file_path,
            .kind = "identifier",
            .target = std::string(word),
            .span = positions.SpanForBytes(match.Index(), match.Length()),
            .provenance = capped,
        });
        return true;
      });
  return words;
}

std::vector<CodeReference> FrontmatterKeys(const CodeFileIdentity& file,
                                           const TextPositions& positions,
                                           const ProviderProvenance& provenance) {
  std::vector<CodeReference> keys;
  std::optional<common::RegexMatch> frontmatter =
      GetPattern(CodePattern::kMarkdownFrontmatter).MatchFirst(positions.Text());
  if (!frontmatter) return keys;
  common::RegexGroup body = frontmatter->Group(1);
  ProviderProvenance heuristic = provenance.WithConfidence(kFrontmatterConfidence);
  heuristic.fact_kind = "heuristic";
  GetPattern(CodePattern::kFrontmatterEntry)
      .VisitMatches(body.value, [&](const common::RegexMatch& entry) {
        std::string_view key = entry.Group(1).value;
        if (common::IsNullOrWhiteSpace(key)) return true;
        size_t byte_start = body.index + entry.Index();
        int32_t start = positions.Utf16Offset(byte_start);
        keys.push_back(CodeReference{
            .id = CodeStableId::ForReference(file.relative_path, "frontmatter", key, start),
            .file_path = file.relative_path,
            .kind = "frontmatter",
            .target = std::string(key),
            .span = positions.SpanForBytes(byte_start, entry.Length()),
            .provenance = heuristic,
        });
        return true;
      });
  return keys;
}

std::vector<CodeDependencyEdge> ParentEdges(const std::vector<PlacedHeading>& headings) {
  // Levels in the order they first occur, each with its headings in order.
  std::vector<int> level_order;
  std::map<int, std::vector<size_t>> by_level;
  for (size_t i = 0; i < headings.size(); ++i) {
    auto [members, added] = by_level.try_emplace(headings[i].level);
    if (added) level_order.push_back(headings[i].level);
    members->second.push_back(i);
  }
  std::vector<CodeDependencyEdge> edges;
  for (int level : level_order) {
    if (level == 1) continue;
    for (size_t index : by_level[level]) {
      const CodeSymbol& child = *headings[index].symbol;
      std::optional<size_t> parent = ClosestAncestorOf(headings, index);
      if (!parent) continue;
      const CodeSymbol& ancestor = *headings[*parent].symbol;
      edges.push_back(CodeDependencyEdge{
          .id = CodeStableId::ForEdge(ancestor.id, child.id, "child-of", child.span.start_byte),
          .source_id = ancestor.id,
          .target_id = child.id,
          .kind = "child-of",
          .provenance = child.provenance,
      });
    }
  }
  return edges;
}

std::vector<MarkdownSection> Sections(const CodeFileIdentity& file, const TextPositions& positions,
                                      const std::vector<PlacedHeading>& headings,
                                      const ProviderProvenance& provenance) {
  std::string_view content = positions.Text();
  std::vector<MarkdownSection> sections;
  sections.reserve(headings.size());
  for (size_t i = 0; i < headings.size(); ++i) {
    const PlacedHeading& heading = headings[i];
    const CodeSymbol& symbol = *heading.symbol;
    int32_t start = symbol.span.start_byte;
    int32_t end = positions.Utf16Length();
    size_t byte_end = content.size();
    for (size_t j = i + 1; j < headings.size(); ++j) {
      if (headings[j].level <= heading.level) {
        end = headings[j].symbol->span.start_byte;
        byte_end = headings[j].byte_start;
        break;
      }
    }
    std::string text;
    if (end > start && byte_end > heading.byte_start) {
      text = content.substr(heading.byte_start, byte_end - heading.byte_start);
    }
    std::string path = HeadingPath(headings, i);
    std::string plain = CodePatternExtractor::ToMarkdownPlainText(text, false);
    sections.push_back(MarkdownSection{
        .id = CodeStableId::ForSymbol(file.relative_path, "section", path, start),
        .file_path = file.relative_path,
        .heading_text = symbol.name,
        .heading_level = heading.level,
        .heading_path = std::move(path),
        .heading_anchor = CodePatternExtractor::ToMarkdownAnchor(symbol.name),
        .start_line = symbol.span.start_line,
        .end_line = positions.LineColumn(end).line,
        .start_byte = start,
        .end_byte = end,
        .text = std::move(text),
        .plain_text = std::move(plain),
        .provenance = provenance,
    });
  }
  return sections;
}

}  // namespace

CodeStructureDocument CodePatternExtractor::ExtractMarkdown(const CodeFileIdentity& file,
                                                            std::string_view content,
                                                            const ProviderProvenance& provenance) {
  TextPositions positions(content);
  std::vector<CodeSymbol> symbols = Headings(file, positions, provenance);
  size_t heading_count = symbols.size();
  std::vector<CodeSymbol> blocks = CodeBlocks(file, positions, provenance);
  symbols.insert(symbols.end(), std::make_move_iterator(blocks.begin()),
                 std::make_move_iterator(blocks.end()));

  std::vector<CodeReference> references = Words(file, positions, provenance);
  std::vector<CodeReference> keys = FrontmatterKeys(file, positions, provenance);
  references.insert(references.end(), std::make_move_iterator(keys.begin()),
                    std::make_move_iterator(keys.end()));

  std::vector<PlacedHeading> all_headings = PlaceHeadings(content, symbols);
  std::vector<CodeDependencyEdge> edges = ParentEdges(all_headings);
  std::vector<PlacedHeading> headings =
      PlaceHeadings(content, std::span<const CodeSymbol>(symbols).first(heading_count));
  std::vector<MarkdownSection> sections = Sections(file, positions, headings, provenance);

  return CodeStructureDocument{
      .file = file,
      .provenance = provenance,
      .symbols = ImmutableList<CodeSymbol>(std::move(symbols)),
      .references = ImmutableList<CodeReference>(std::move(references)),
      .dependency_edges = ImmutableList<CodeDependencyEdge>(std::move(edges)),
      .sections = ImmutableList<MarkdownSection>(std::move(sections)),
      .frontmatter_yaml = ExtractMarkdownFrontmatterYaml(content),
      .plain_text = ToMarkdownPlainText(content, true),
  };
}

std::vector<CodeSymbol> CodePatternExtractor::ExtractMarkdownHeadings(
    const CodeFileIdentity& file, std::string_view content, const ProviderProvenance& provenance) {
  return Headings(file, TextPositions(content), provenance);
}

std::vector<CodeSymbol> CodePatternExtractor::ExtractMarkdownCodeBlocks(
    const CodeFileIdentity& file, std::string_view content, const ProviderProvenance& provenance) {
  return CodeBlocks(file, TextPositions(content), provenance);
}

std::vector<CodeReference> CodePatternExtractor::ExtractIdentifierReferencesMarkdown(
    const CodeFileIdentity& file, std::string_view content, const ProviderProvenance& provenance) {
  return Words(file, TextPositions(content), provenance);
}

std::vector<CodeReference> CodePatternExtractor::ExtractMarkdownFrontmatter(
    const CodeFileIdentity& file, std::string_view content, const ProviderProvenance& provenance) {
  return FrontmatterKeys(file, TextPositions(content), provenance);
}

std::vector<CodeDependencyEdge> CodePatternExtractor::ExtractMarkdownEdges(
    std::string_view content, std::span<const CodeSymbol> symbols) {
  return ParentEdges(PlaceHeadings(content, symbols));
}

std::vector<MarkdownSection> CodePatternExtractor::ExtractMarkdownSections(
    const CodeFileIdentity& file, std::string_view content, std::span<const CodeSymbol> headings,
    const ProviderProvenance& provenance) {
  return Sections(file, TextPositions(content), PlaceHeadings(content, headings), provenance);
}

std::optional<std::string> CodePatternExtractor::ExtractMarkdownFrontmatterYaml(
    std::string_view content) {
  std::optional<common::RegexMatch> match =
      GetPattern(CodePattern::kMarkdownFrontmatter).MatchFirst(content);
  if (!match) return std::nullopt;
  return std::string(match->Group(1).value);
}

std::string CodePatternExtractor::ToMarkdownPlainText(std::string_view text,
                                                      bool strip_frontmatter) {
  std::string plain(text);
  if (strip_frontmatter) plain = GetPattern(CodePattern::kMarkdownFrontmatter).Replace(plain, "");
  plain = GetPattern(CodePattern::kMarkdownHeadingMarker).Replace(plain, "");
  plain = GetPattern(CodePattern::kMarkdownFenceLine).Replace(plain, "");
  plain = GetPattern(CodePattern::kMarkdownLink).Replace(plain, "$1");
  plain = GetPattern(CodePattern::kMarkdownInlineCode).Replace(plain, "$1");
  plain = GetPattern(CodePattern::kMarkdownEmphasis).Replace(plain, "");
  plain = GetPattern(CodePattern::kBlankLineRun).Replace(plain, "\n\n");
  return std::string(common::Trim(plain));
}

std::string CodePatternExtractor::ToMarkdownAnchor(std::string_view heading_text) {
  std::string anchor(common::Trim(common::ToLowerInvariant(heading_text)));
  anchor = GetPattern(CodePattern::kWhitespaceRun).Replace(anchor, "-");
  anchor = GetPattern(CodePattern::kAnchorDisallowedChars).Replace(anchor, "");
  size_t first = anchor.find_first_not_of('-');
  if (first == std::string::npos) return {};
  size_t last = anchor.find_last_not_of('-');
  return anchor.substr(first, last - first + 1);
}

std::string CodePatternExtractor::BuildMarkdownHeadingPath(std::string_view content,
                                                           std::span<const CodeSymbol> headings,
                                                           const CodeSymbol& heading) {
  std::vector<PlacedHeading> placed = PlaceHeadings(content, headings);
  std::optional<size_t> index = IndexOf(placed, heading);
  // A heading outside the list has no ancestors to name.
  if (!index) return heading.name;
  return HeadingPath(placed, *index);
}

std::optional<CodeSymbol> CodePatternExtractor::FindClosestAncestor(
    std::string_view content, std::span<const CodeSymbol> headings, const CodeSymbol& heading) {
  std::vector<PlacedHeading> placed = PlaceHeadings(content, headings);
  std::optional<size_t> index = IndexOf(placed, heading);
  if (!index) return std::nullopt;
  std::optional<size_t> parent = ClosestAncestorOf(placed, *index);
  if (!parent) return std::nullopt;
  return *placed[*parent].symbol;
}

int CodePatternExtractor::GetMarkdownHeadingLevelAtOffset(std::string_view content,
                                                          int32_t offset) {
  std::vector<size_t> bytes = ByteOffsetsOf(content, {std::max<int32_t>(offset, 0)});
  return LevelAtByte(content, bytes[0]);
}

}  // namespace drov::infrastructure::code_intelligence

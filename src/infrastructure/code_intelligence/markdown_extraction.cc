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
#include "infrastructure/code_intelligence/markdown_blocks.h"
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
    headings[i].level = MarkdownHeadingLevelAt(content, bytes[i]);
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
  for (MarkdownHeadingSpan& heading : ScanMarkdownHeadings(positions.Text())) {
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
        // Two characters at least, the first a lower-case letter of any script.
        if (!StartsWithLowerCase(word) || word.size() <= common::DecodeUtf8At(word, 0).length) {
          return true;
        }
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

  // Edges and sections stand on the same headings, placed once.
  std::vector<PlacedHeading> headings =
      PlaceHeadings(content, std::span<const CodeSymbol>(symbols).first(heading_count));
  std::vector<CodeDependencyEdge> edges = ParentEdges(headings);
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
  return MarkdownHeadingLevelAt(content, bytes[0]);
}

}  // namespace drov::infrastructure::code_intelligence

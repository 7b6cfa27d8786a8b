#ifndef DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_PATTERN_EXTRACTOR_H_
#define DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_PATTERN_EXTRACTOR_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/code_intelligence/code_text_mask.h"
#include "sdk/code_intelligence/code_facts.h"
#include "sdk/code_intelligence/code_file_identity.h"
#include "sdk/code_intelligence/code_structure_document.h"
#include "sdk/code_intelligence/provider_provenance.h"

namespace drov::infrastructure::code_intelligence {

/// A base type or interface named by a type declaration.
struct TypeRelationshipCapture {
  std::string source_name;
  std::string target_name;
  /// "inherits" or "implements".
  std::string edge_kind;
  /// "inheritance" or "implementation".
  std::string reference_kind;
  /// Offset of the target name, UTF-16 units.
  int32_t start_byte = 0;

  friend bool operator==(const TypeRelationshipCapture&, const TypeRelationshipCapture&) = default;
};

/// An overriding method's name and offset (UTF-16 units).
struct ReferenceCapture {
  std::string target_name;
  int32_t start_byte = 0;

  friend bool operator==(const ReferenceCapture&, const ReferenceCapture&) = default;
};

/// How much of a file an extraction builds. An outline shows symbols only,
/// and references and edges cost most of a full extraction.
enum class ExtractionScope { kFull, kSymbols };

/// Finds the structure of a source file with regular expressions (no syntax
/// tree): symbols, imports, calls, identifier and type references, type
/// relationships and overrides, each step run when the language's query pack
/// asks for it. Every step is heuristic: names resolve only against the
/// symbols of the same file.
///
/// Static and stateless; any number of threads may extract at once. Any text
/// gives a document, never an error. Work stays near-linear in the text up
/// to the index's 1,000,000-byte cap, minified one-line files included. A
/// pattern that gives up at an engine limit ends only its own step for that
/// text (the regex layer counts the give-up).
class CodePatternExtractor {
 public:
  CodePatternExtractor() = delete;

  /// The file's document. Facts carry `provenance`, with the confidence each
  /// fact's rule sets; references and edges are de-duplicated by id (the
  /// first kept), symbols are not. A file of a language with declaration
  /// patterns in whose code they find nothing gets a "no-symbols"
  /// diagnostic. With `ExtractionScope::kSymbols` the document holds the
  /// same symbols and nothing else.
  ///
  /// Symbols, calls and references never come from comments or string
  /// literals: the patterns walk the text with those blanked. `hidden` gives
  /// their ranges when a syntax tree found them; otherwise a scan of the
  /// language's lexical rules does. Imports read the text as it is (their
  /// targets are often strings).
  static sdk::code_intelligence::CodeStructureDocument Extract(
      const sdk::code_intelligence::CodeFileIdentity& file, std::string_view text,
      const sdk::code_intelligence::ProviderProvenance& provenance,
      ExtractionScope scope = ExtractionScope::kFull,
      std::optional<std::vector<ByteRange>> hidden = std::nullopt);

  /// Type relationships declared in the text, by the language's own pattern
  /// (c-sharp, typescript, tsx, python, java, rust, go; none for others).
  static std::vector<TypeRelationshipCapture> ExtractTypeRelationshipCaptures(
      std::string_view language, std::string_view text);

  /// Overriding methods (c-sharp, typescript, tsx, java; none for others).
  static std::vector<ReferenceCapture> ExtractOverrideCaptures(std::string_view language,
                                                               std::string_view text);

  // --- Markdown (markdown_extraction.cc) ---------------------------------
  // Offsets below are UTF-16 code units of `content`, as in every span.

  /// A Markdown file's document: headings then code blocks as symbols,
  /// identifier words then front-matter keys as references, "child-of"
  /// edges, one section per heading, the raw front matter and the plain
  /// text of the whole file (front matter removed). Any text gives a
  /// document, never an error.
  static sdk::code_intelligence::CodeStructureDocument ExtractMarkdown(
      const sdk::code_intelligence::CodeFileIdentity& file, std::string_view content,
      const sdk::code_intelligence::ProviderProvenance& provenance);

  /// "heading" symbols in document order, by the block rules of CommonMark
  /// (see ScanMarkdownHeadings).
  static std::vector<sdk::code_intelligence::CodeSymbol> ExtractMarkdownHeadings(
      const sdk::code_intelligence::CodeFileIdentity& file, std::string_view content,
      const sdk::code_intelligence::ProviderProvenance& provenance);
  /// "code-block" symbols named "<language>-block", or "code-block" when the
  /// fence names none; an unclosed fence gives none.
  static std::vector<sdk::code_intelligence::CodeSymbol> ExtractMarkdownCodeBlocks(
      const sdk::code_intelligence::CodeFileIdentity& file, std::string_view content,
      const sdk::code_intelligence::ProviderProvenance& provenance);
  /// "identifier" references: words of two or more characters that start
  /// with a lower-case ASCII letter, anywhere in the text.
  static std::vector<sdk::code_intelligence::CodeReference> ExtractIdentifierReferencesMarkdown(
      const sdk::code_intelligence::CodeFileIdentity& file, std::string_view content,
      const sdk::code_intelligence::ProviderProvenance& provenance);
  /// "frontmatter" references, one per key of the front matter.
  static std::vector<sdk::code_intelligence::CodeReference> ExtractMarkdownFrontmatter(
      const sdk::code_intelligence::CodeFileIdentity& file, std::string_view content,
      const sdk::code_intelligence::ProviderProvenance& provenance);
  /// "child-of" edges from each heading (of `symbols`) to its parent heading,
  /// level by level in the order levels first occur.
  static std::vector<sdk::code_intelligence::CodeDependencyEdge> ExtractMarkdownEdges(
      std::string_view content, std::span<const sdk::code_intelligence::CodeSymbol> symbols);
  /// One section per heading, in order of position; each ends where the next
  /// heading of the same or a higher level starts, or at the end of the text.
  static std::vector<sdk::code_intelligence::MarkdownSection> ExtractMarkdownSections(
      const sdk::code_intelligence::CodeFileIdentity& file, std::string_view content,
      std::span<const sdk::code_intelligence::CodeSymbol> headings,
      const sdk::code_intelligence::ProviderProvenance& provenance);
  /// The text between the first line of three hyphens and the next one.
  static std::optional<std::string> ExtractMarkdownFrontmatterYaml(std::string_view content);
  /// The text without heading markers, fence lines, link targets, inline-code
  /// ticks, emphasis marks and runs of blank lines; trimmed.
  static std::string ToMarkdownPlainText(std::string_view text, bool strip_frontmatter);
  /// "Getting Started!" gives "getting-started".
  static std::string ToMarkdownAnchor(std::string_view heading_text);
  /// The names of the heading and its ancestors, outermost first, joined by
  /// "/" (names are not escaped).
  static std::string BuildMarkdownHeadingPath(
      std::string_view content, std::span<const sdk::code_intelligence::CodeSymbol> headings,
      const sdk::code_intelligence::CodeSymbol& heading);
  /// The nearest earlier heading of a lower level, if any.
  static std::optional<sdk::code_intelligence::CodeSymbol> FindClosestAncestor(
      std::string_view content, std::span<const sdk::code_intelligence::CodeSymbol> headings,
      const sdk::code_intelligence::CodeSymbol& heading);
  /// The number of hash signs opening the line at `offset` (1 to 6), 1 when
  /// the line does not open with hashes and white space.
  static int GetMarkdownHeadingLevelAtOffset(std::string_view content, int32_t offset);
};

}  // namespace drov::infrastructure::code_intelligence

#endif  // DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_PATTERN_EXTRACTOR_H_

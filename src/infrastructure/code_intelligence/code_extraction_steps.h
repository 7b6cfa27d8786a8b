#ifndef DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_EXTRACTION_STEPS_H_
#define DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_EXTRACTION_STEPS_H_

// The steps of CodePatternExtractor::Extract, each over one file's text and
// its position index (built once per text and shared by every step).

#include <span>
#include <string_view>
#include <vector>

#include "common/shared_string.h"
#include "infrastructure/code_intelligence/code_pattern_extractor.h"
#include "infrastructure/code_intelligence/text_positions.h"
#include "sdk/code_intelligence/code_facts.h"
#include "sdk/code_intelligence/code_file_identity.h"
#include "sdk/code_intelligence/provider_provenance.h"

namespace drov::infrastructure::code_intelligence {

struct ExtractionInput {
  const sdk::code_intelligence::CodeFileIdentity& file;
  const TextPositions& positions;
  const sdk::code_intelligence::ProviderProvenance& provenance;
  /// The file's relative path, made once and shared by its facts.
  const common::SharedString& file_path;

  std::string_view Text() const { return positions.Text(); }
  const common::RegexSubject& Subject() const { return positions.Subject(); }
};

// The steps append to the document's lists, which Extract reserves up front:
// on a minified file of a million bytes the lists run to hundreds of
// thousands of facts, and growing them step by step would copy and touch
// several times their memory.

/// A file's symbols, and where each one's name starts (bytes), in the same
/// order: a call pattern that matches a declaration's own name (`func
/// parsenum(`, `fn area(`) has found the declaration, not a call.
struct ExtractedSymbols {
  std::vector<sdk::code_intelligence::CodeSymbol> symbols;
  std::vector<size_t> name_offsets;
};

/// One or two passes by language, first-pass symbols first; each symbol's
/// kind comes from the construct its pattern matched.
ExtractedSymbols ExtractSymbols(const ExtractionInput& input);

/// Whether the language has declaration patterns of its own (code, not
/// data or Markdown), so that a file of it without symbols says something.
bool HasDeclarationPatterns(std::string_view language);

/// "import" references in text order.
std::vector<sdk::code_intelligence::CodeReference> ExtractImports(const ExtractionInput& input);

/// One "imports" edge from the file per import reference.
void AppendImportEdges(const ExtractionInput& input,
                       std::span<const sdk::code_intelligence::CodeReference> imports,
                       std::vector<sdk::code_intelligence::CodeDependencyEdge>& edges);

/// A match of the call pattern whose name is no keyword (byte offsets).
struct CallSite {
  size_t match_index = 0;
  /// The member after a dot when there is one, else the called name.
  size_t name_index = 0;
  size_t name_length = 0;
};

/// A match of the identifier pattern that is no keyword (byte offsets).
struct WordSite {
  size_t index = 0;
  size_t length = 0;
};

// Calls and identifiers are the most frequent facts. Each kind is found in
// one walk of its pattern before any fact is built, so the lists can be
// sized exactly without a second walk to count them.

/// The call sites in text order, leaving out those at a declaration's name
/// (`declared_names`: byte offsets, in any order).
std::vector<CallSite> FindCallSites(const ExtractionInput& input,
                                    std::span<const size_t> declared_names);
/// "call" references and "calls" edges. `name_offsets` are the byte offsets
/// of the symbols' names, in the symbols' order.
void AppendCalls(const ExtractionInput& input, std::span<const CallSite> calls,
                 std::span<const sdk::code_intelligence::CodeSymbol> symbols,
                 std::span<const size_t> name_offsets,
                 std::vector<sdk::code_intelligence::CodeReference>& references,
                 std::vector<sdk::code_intelligence::CodeDependencyEdge>& edges);

/// The identifier words in text order.
std::vector<WordSite> FindWordSites(const ExtractionInput& input);
/// "identifier" and "type-usage" references.
void AppendIdentifierReferences(const ExtractionInput& input, std::span<const WordSite> words,
                                std::span<const sdk::code_intelligence::CodeSymbol> symbols,
                                std::vector<sdk::code_intelligence::CodeReference>& references);

std::vector<TypeRelationshipCapture> TypeRelationshipCaptures(std::string_view language,
                                                              const TextPositions& positions);
void AppendTypeRelationshipReferences(
    const ExtractionInput& input, std::span<const TypeRelationshipCapture> captures,
    std::vector<sdk::code_intelligence::CodeReference>& references);
void AppendTypeRelationshipEdges(const ExtractionInput& input,
                                 std::span<const TypeRelationshipCapture> captures,
                                 std::span<const sdk::code_intelligence::CodeSymbol> symbols,
                                 std::vector<sdk::code_intelligence::CodeDependencyEdge>& edges);

std::vector<ReferenceCapture> OverrideCaptures(std::string_view language,
                                               const TextPositions& positions);
void AppendOverrideReferences(const ExtractionInput& input,
                              std::span<const ReferenceCapture> captures,
                              std::vector<sdk::code_intelligence::CodeReference>& references);
void AppendOverrideEdges(const ExtractionInput& input, std::span<const ReferenceCapture> captures,
                         std::span<const sdk::code_intelligence::CodeSymbol> symbols,
                         std::vector<sdk::code_intelligence::CodeDependencyEdge>& edges);

}  // namespace drov::infrastructure::code_intelligence

#endif  // DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_EXTRACTION_STEPS_H_

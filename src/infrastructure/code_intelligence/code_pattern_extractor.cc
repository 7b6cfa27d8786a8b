#include "infrastructure/code_intelligence/code_pattern_extractor.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "application/services/code_stable_id.h"
#include "common/text.h"
#include "infrastructure/code_intelligence/code_extraction_steps.h"
#include "infrastructure/code_intelligence/code_patterns.h"
#include "infrastructure/code_intelligence/tree_sitter_query_registry.h"

namespace drov::infrastructure::code_intelligence {

using application::services::CodeStableId;
using sdk::code_intelligence::CodeDependencyEdge;
using sdk::code_intelligence::CodeFileIdentity;
using sdk::code_intelligence::CodeReference;
using sdk::code_intelligence::CodeStructureDocument;
using sdk::code_intelligence::CodeSymbol;
using sdk::code_intelligence::ImmutableList;
using sdk::code_intelligence::ProviderProvenance;

namespace {

struct SymbolPasses {
  CodePattern first;
  std::optional<CodePattern> second;  // its symbols are all of kind "method" or "function"
  std::string_view second_kind;
};

// Compared case-sensitively: "Python" is not "python" here, though the pack
// lookup ignores case.
SymbolPasses PassesFor(std::string_view language) {
  if (language == "c-sharp")
    return {CodePattern::kCSharpType, CodePattern::kCSharpMethod, "method"};
  if (language == "typescript" || language == "tsx" || language == "javascript" ||
      language == "jsx") {
    return {CodePattern::kScriptClass, CodePattern::kScriptFunction, "function"};
  }
  if (language == "python") return {CodePattern::kPythonDefinition, std::nullopt, {}};
  if (language == "go") return {CodePattern::kGoDeclaration, std::nullopt, {}};
  if (language == "rust") return {CodePattern::kRustItem, std::nullopt, {}};
  if (language == "java") return {CodePattern::kJavaDeclaration, std::nullopt, {}};
  if (language == "c" || language == "cpp") return {CodePattern::kCDeclaration, std::nullopt, {}};
  if (language == "bash") return {CodePattern::kBashFunction, std::nullopt, {}};
  if (language == "json") return {CodePattern::kJsonKey, std::nullopt, {}};
  if (language == "toml") return {CodePattern::kTomlKey, std::nullopt, {}};
  if (language == "yaml") return {CodePattern::kYamlKey, std::nullopt, {}};
  return {CodePattern::kCSharpType, std::nullopt, {}};
}

// Where a declaration starts: its first non-blank character on the line
// that names it. Patterns open with white space that may reach back over
// earlier lines (Python's `^\s*` over blank lines, a modifier run over line
// breaks), and an agent reads from the line a symbol gives.
size_t DeclarationStart(std::string_view text, size_t match_start, size_t name_start) {
  size_t line_start = name_start == 0 ? 0 : text.rfind('\n', name_start - 1);
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  size_t start = std::max(match_start, line_start);
  while (start < name_start && (text[start] == ' ' || text[start] == '\t' ||
                                text[start] == '\r' || text[start] == '\f' || text[start] == '\v')) {
    ++start;
  }
  return start;
}

// A keyword that a pattern reading `type name(` takes for a name (`else if (`,
// `return foo(`, `throw new X(`): no language of the tables lets a
// declaration take these names. The other words of the keyword set stay
// possible names, as Rust's `fn from` or Python's `def type`; `new` names
// functions in Rust, Go, Python and C.
bool IsStatementKeyword(std::string_view language, std::string_view name) {
  if (!IsKeyword(name)) return false;
  for (std::string_view word :
       {"if", "else", "for", "while", "do", "switch", "case", "return", "throw", "catch", "try"}) {
    if (name == word) return true;
  }
  if (name != "new") return false;
  for (std::string_view reserving :
       {"cpp", "java", "c-sharp", "javascript", "jsx", "typescript", "tsx"}) {
    if (language == reserving) return true;
  }
  return false;
}

CodeSymbol ToSymbol(const ExtractionInput& input, const common::RegexMatch& match,
                    const common::RegexGroup& name, std::string kind) {
  const TextPositions& positions = input.positions;
  size_t start = DeclarationStart(input.Text(), match.Index(), name.index);
  std::string name_text(name.value);
  return CodeSymbol{
      .id = CodeStableId::ForSymbol(input.file.relative_path, kind, name_text,
                                    positions.Utf16Offset(name.index)),
      .file_path = input.file_path,
      .language = input.file.language,
      .name = std::move(name_text),
      .kind = std::move(kind),
      .span = positions.SpanForBytes(start, match.Index() + match.Length() - start),
      .provenance = input.provenance,
  };
}

void RunSymbolPass(const ExtractionInput& input, CodePattern pattern,
                   std::optional<std::string_view> fixed_kind, std::vector<CodeSymbol>& out) {
  VisitPatternMatches(pattern, input.Subject(), [&](const common::RegexMatch& match) {
    std::optional<common::RegexGroup> name = FirstValueGroup(match);
    if (!name || IsStatementKeyword(input.file.language, name->value)) return true;
    std::string kind;
    if (fixed_kind) {
      kind = *fixed_kind;
    } else if (pattern == CodePattern::kCDeclaration && !match.Group(1).success) {
      // A function's return type may name a struct or an enum: not its kind.
      kind = "function";
    } else {
      kind = CodePatternExtractor::InferKind(input.file.language, match.Value());
    }
    out.push_back(ToSymbol(input, match, *name, std::move(kind)));
    return true;
  });
}

// Keeps the first fact of each id where it stands, in place. An open-addressing
// table of positions finds the duplicates without a node per fact (a file may
// give hundreds of thousands) and in one pass.
template <typename T>
void DropLaterDuplicateIds(std::vector<T>& facts) {
  size_t capacity = 16;
  while (capacity < facts.size() * 2) capacity *= 2;
  constexpr size_t kEmpty = static_cast<size_t>(-1);
  std::vector<size_t> table(capacity, kEmpty);  // positions of kept facts
  std::hash<std::string_view> hash;
  size_t kept = 0;
  for (size_t i = 0; i < facts.size(); ++i) {
    std::string_view id = facts[i].id;
    size_t slot = hash(id) & (capacity - 1);
    bool duplicate = false;
    for (; table[slot] != kEmpty; slot = (slot + 1) & (capacity - 1)) {
      if (facts[table[slot]].id == id) {
        duplicate = true;
        break;
      }
    }
    if (duplicate) continue;
    if (kept != i) facts[kept] = std::move(facts[i]);
    table[slot] = kept++;
  }
  facts.erase(facts.begin() + static_cast<std::ptrdiff_t>(kept), facts.end());
}

}  // namespace

std::vector<CodeSymbol> ExtractSymbols(const ExtractionInput& input) {
  SymbolPasses passes = PassesFor(input.file.language);
  std::vector<CodeSymbol> symbols;
  RunSymbolPass(input, passes.first, std::nullopt, symbols);
  if (passes.second) RunSymbolPass(input, *passes.second, passes.second_kind, symbols);
  return symbols;
}

std::vector<CodeReference> ExtractImports(const ExtractionInput& input) {
  std::vector<CodeReference> imports;
  // Import targets are often strings, which the other steps see blanked.
  std::string_view original = input.positions.OriginalText();
  std::optional<common::RegexSubject> unmasked;
  if (original.data() != input.Text().data()) unmasked.emplace(original);
  GetPattern(CodePattern::kImport)
      .VisitMatches(unmasked ? *unmasked : input.Subject(), [&](const common::RegexMatch& match) {
        std::optional<common::RegexGroup> group = FirstValueGroup(match);
        if (!group) return true;
        std::string target(common::Trim(group->value));
        int32_t start = input.positions.Utf16Offset(group->index);
        imports.push_back(CodeReference{
            .id = CodeStableId::ForReference(input.file.relative_path, "import", target, start),
            .file_path = input.file_path,
            .kind = "import",
            .target = std::move(target),
            .span = input.positions.SpanForBytes(group->index, group->length),
            .provenance = input.provenance,
        });
        return true;
      });
  return imports;
}

void AppendImportEdges(const ExtractionInput& input, std::span<const CodeReference> imports,
                       std::vector<CodeDependencyEdge>& edges) {
  for (const CodeReference& reference : imports) {
    edges.push_back(CodeDependencyEdge{
        .id = CodeStableId::ForEdge(input.file.relative_path, reference.target, "imports",
                                    reference.span.start_byte),
        .source_id = input.file.relative_path,
        .target_id = reference.target,
        .kind = "imports",
        .source_span = reference.span,
        .target_name = reference.target,
        .target_resolution_status = "external-name",
        .provenance = input.provenance,
    });
  }
}

std::string CodePatternExtractor::InferKind(std::string_view language,
                                            std::string_view match_text) {
  if (language == "json" || language == "yaml" || language == "toml") return "key";
  for (std::string_view kind : {"class", "interface", "struct", "enum", "type"}) {
    if (match_text.find(kind) != std::string_view::npos) return std::string(kind);
  }
  return "function";
}

CodeStructureDocument CodePatternExtractor::Extract(const CodeFileIdentity& file,
                                                    std::string_view text,
                                                    const ProviderProvenance& provenance,
                                                    ExtractionScope scope,
                                                    std::optional<std::vector<ByteRange>> hidden) {
  std::string masked;
  std::string_view pattern_text = text;
  if (MasksLanguage(file.language)) {
    if (!hidden) hidden = ScanCommentsAndStrings(file.language, text);
    masked = MaskRanges(text, *hidden);
    pattern_text = masked;
  }
  TextPositions positions(text, pattern_text);
  common::SharedString file_path(file.relative_path);
  ExtractionInput input{file, positions, provenance, file_path};
  SyntacticQueryPack pack =
      TreeSitterQueryRegistry::FindQueryPack(file.language).value_or(kBasicPack);

  std::vector<CodeSymbol> symbols = ExtractSymbols(input);
  if (scope == ExtractionScope::kSymbols) {
    return CodeStructureDocument{
        .file = file,
        .provenance = provenance,
        .symbols = ImmutableList<CodeSymbol>(std::move(symbols)),
    };
  }
  std::vector<CodeReference> imports;
  if (pack.imports) imports = ExtractImports(input);
  bool relationships = pack.inheritance || pack.implements;
  std::vector<TypeRelationshipCapture> type_captures;
  if (relationships) type_captures = TypeRelationshipCaptures(file.language, positions);
  std::vector<ReferenceCapture> override_captures;
  if (pack.overrides) override_captures = OverrideCaptures(file.language, positions);

  // Every call site and word gives at most one fact of each list.
  std::vector<CallSite> calls;
  if (pack.calls) calls = FindCallSites(input);
  std::vector<WordSite> words;
  if (pack.references) words = FindWordSites(input);
  std::vector<CodeReference> references;
  references.reserve(imports.size() + calls.size() + words.size() + type_captures.size() +
                     override_captures.size());
  std::vector<CodeDependencyEdge> edges;
  edges.reserve(imports.size() + calls.size() + type_captures.size() + override_captures.size());

  AppendImportEdges(input, imports, edges);
  references.insert(references.end(), std::make_move_iterator(imports.begin()),
                    std::make_move_iterator(imports.end()));
  if (pack.calls) AppendCalls(input, calls, symbols, references, edges);
  if (pack.references) AppendIdentifierReferences(input, words, symbols, references);
  if (relationships) {
    AppendTypeRelationshipReferences(input, type_captures, references);
    AppendTypeRelationshipEdges(input, type_captures, symbols, edges);
  }
  if (pack.overrides) {
    AppendOverrideReferences(input, override_captures, references);
    AppendOverrideEdges(input, override_captures, symbols, edges);
  }
  DropLaterDuplicateIds(references);
  DropLaterDuplicateIds(edges);

  return CodeStructureDocument{
      .file = file,
      .provenance = provenance,
      .symbols = ImmutableList<CodeSymbol>(std::move(symbols)),
      .references = ImmutableList<CodeReference>(std::move(references)),
      .dependency_edges = ImmutableList<CodeDependencyEdge>(std::move(edges)),
  };
}

}  // namespace drov::infrastructure::code_intelligence

// The relationship steps of CodePatternExtractor: calls, identifier and type
// references, type relationships and overrides.

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "application/services/code_stable_id.h"
#include "common/text.h"
#include "infrastructure/code_intelligence/code_extraction_steps.h"
#include "infrastructure/code_intelligence/code_pattern_extractor.h"
#include "infrastructure/code_intelligence/code_patterns.h"
#include "infrastructure/code_intelligence/declaration_lines.h"
#include "infrastructure/code_intelligence/symbol_lookup.h"
#include "infrastructure/code_intelligence/type_list.h"

namespace drov::infrastructure::code_intelligence {

using application::services::CodeStableId;
using common::RegexGroup;
using common::RegexMatch;
using sdk::code_intelligence::CodeDependencyEdge;
using sdk::code_intelligence::CodeReference;
using sdk::code_intelligence::CodeSymbol;
using sdk::code_intelligence::ProviderProvenance;
using sdk::code_intelligence::SourceSpan;

namespace {

constexpr double kCallReferenceCap = 0.72;
constexpr double kIdentifierReferenceCap = 0.55;
constexpr double kTypeReferenceConfidence = 0.74;
constexpr double kOverrideReferenceConfidence = 0.76;

int32_t Utf16Length(std::string_view s) { return static_cast<int32_t>(common::Utf16Length(s)); }

// Facts are built in place in their lists with a provenance made once per
// step: a file may give hundreds of thousands of them, and a temporary and a
// provenance copy per fact were a good part of its time.
void AddReference(const ExtractionInput& input, std::string kind, std::string_view id_kind,
                  std::string target, SourceSpan span, const ProviderProvenance& provenance,
                  std::vector<CodeReference>& out) {
  // The id is computed first because the next statement moves `target` away. `id_kind` is what
  // gets hashed and `kind` is what gets stored; they differ only for type usages.
  std::string id =
      CodeStableId::ForReference(input.file.relative_path, id_kind, target, span.start_byte);
  out.emplace_back(std::move(id), input.file_path, std::move(kind), std::move(target), span,
                   provenance);
}

void AddEdge(const CodeSymbol& source, ResolvedTarget target, std::string kind,
             std::string target_name, SourceSpan span, const ProviderProvenance& provenance,
             std::vector<CodeDependencyEdge>& out) {
  // The id hashes the source, target, kind and start, and must be taken before `target` and `kind`
  // are moved from. The target's status and display name are not part of it, so changing either
  // leaves the id alone.
  std::string id = CodeStableId::ForEdge(source.id, target.target, kind, span.start_byte);
  out.emplace_back(std::move(id), source.id, std::move(target.target), std::move(kind), span,
                   std::move(target_name), std::move(target.status), provenance);
}

// Captures of one declaration's type list, all of one relationship kind.
void AddListCaptures(std::string_view source, const RegexGroup& list,
                     const TextPositions& positions, std::string_view edge_kind,
                     std::string_view reference_kind, std::vector<TypeRelationshipCapture>& out) {
  // Item offsets count bytes from the start of the list, so each is added to the list's own byte
  // index before conversion to UTF-16. An item at offset 5 in a list at byte 20 starts at byte 25.
  std::vector<TypeListItem> items = SplitTypeList(list.value);
  out.reserve(out.size() + items.size());
  for (const TypeListItem& item : items) {
    out.push_back({std::string(source), std::string(item.name), std::string(edge_kind),
                   std::string(reference_kind), positions.Utf16Offset(list.index + item.offset)});
  }
}

// Items are captured one by one instead of through AddListCaptures because the relationship kind
// can differ within a list. `class Foo : Bar, IBaz` gives `Bar` as inherits and `IBaz` as
// implements; in `class Foo : IBaz` the first item is an interface by its name.
void CSharpCaptures(const TextPositions& positions, std::vector<TypeRelationshipCapture>& out) {
  GetPattern(CodePattern::kCSharpBaseList)
      .VisitMatches(positions.Subject(), [&](const RegexMatch& m) {
        RegexGroup source = m.Group(1);
        RegexGroup list = m.Group(2);
        for (const TypeListItem& item : SplitTypeList(list.value)) {
          // The first item is the base class unless it is named like an interface.
          bool inherits = item.index == 0 && !item.name.starts_with('I');
          out.push_back({std::string(source.value), std::string(item.name),
                         inherits ? "inherits" : "implements",
                         inherits ? "inheritance" : "implementation",
                         positions.Utf16Offset(list.index + item.offset)});
        }
        return true;
      });
}

// Group 2 is a single base and is cleaned as a whole, while group 3 is a list to be split. Either
// may be absent, so each is tested before its text and index are used. The base's position is that
// of the group as matched, before cleaning.
void ScriptCaptures(const TextPositions& positions, std::vector<TypeRelationshipCapture>& out) {
  GetPattern(CodePattern::kScriptHeritage)
      .VisitMatches(positions.Subject(), [&](const RegexMatch& m) {
        RegexGroup source = m.Group(1);
        RegexGroup base = m.Group(2);
        if (base.success) {
          out.push_back({std::string(source.value), std::string(CleanTypeName(base.value)),
                         "inherits", "inheritance", positions.Utf16Offset(base.index)});
        }
        RegexGroup list = m.Group(3);
        if (list.success) {
          AddListCaptures(source.value, list, positions, "implements", "implementation", out);
        }
        return true;
      });
}

// Python has no separate syntax for interfaces, so each item in the list of bases is recorded as
// inherits.
void PythonCaptures(const TextPositions& positions, std::vector<TypeRelationshipCapture>& out) {
  GetPattern(CodePattern::kPythonClassBases)
      .VisitMatches(positions.Subject(), [&](const RegexMatch& m) {
        AddListCaptures(m.Group(1).value, m.Group(2), positions, "inherits", "inheritance", out);
        return true;
      });
}

// Group 2 is split as a list too, since a Java interface may extend several others. The two groups
// are tested separately because a declaration may have one without the other.
void JavaCaptures(const TextPositions& positions, std::vector<TypeRelationshipCapture>& out) {
  GetPattern(CodePattern::kJavaHeritage)
      .VisitMatches(positions.Subject(), [&](const RegexMatch& m) {
        std::string_view source = m.Group(1).value;
        if (RegexGroup bases = m.Group(2); bases.success) {
          AddListCaptures(source, bases, positions, "inherits", "inheritance", out);
        }
        if (RegexGroup interfaces = m.Group(3); interfaces.success) {
          AddListCaptures(source, interfaces, positions, "implements", "implementation", out);
        }
        return true;
      });
}

void RustCaptures(const TextPositions& positions, std::vector<TypeRelationshipCapture>& out) {
  GetPattern(CodePattern::kRustImpl).VisitMatches(positions.Subject(), [&](const RegexMatch& m) {
    RegexGroup trait = m.Group("trait");
    // An `impl` block without a trait relates no two types, so it gives no capture. Returning true
    // only moves the walk on to the next match; false would end it.
    if (!trait.success) return true;
    // The source is the type and the target is the trait, the reverse of their order in `impl
    // Trait for Type`. The position is the trait's, because captures point at their target.
    out.push_back({std::string(CleanTypeName(m.Group("type").value)),
                   std::string(CleanTypeName(trait.value)), "implements", "implementation",
                   positions.Utf16Offset(trait.index)});
    return true;
  });
}

// Go states no interface list, so the words of a type's body stand in for one. Each non-keyword
// word with an upper-case first letter becomes an implements capture, and the test looks at
// nothing else, so an exported field name counts as well as an embedded type.
void GoCaptures(const TextPositions& positions, std::vector<TypeRelationshipCapture>& out) {
  const common::Regex& identifier = GetPattern(CodePattern::kIdentifier);
  GetPattern(CodePattern::kGoTypeBody).VisitMatches(positions.Subject(), [&](const RegexMatch& m) {
    std::string_view source = m.Group(1).value;
    RegexGroup body = m.Group(2);
    // The body is scanned as a text of its own: its edges are text edges.
    identifier.VisitMatches(body.value, [&](const RegexMatch& word) {
      std::string_view name = word.Value();
      if (!IsKeyword(name) && StartsWithUpperCase(name)) {
        // `word.Index()` counts from the start of the body, so the body's index must be added to
        // get a position in the file. A word at 12 in a body at 300 lies at byte 312.
        out.push_back({std::string(source), std::string(name), "implements", "implementation",
                       positions.Utf16Offset(body.index + word.Index())});
      }
      return true;
    });
    return true;
  });
}

// Languages in which a call without a receiver never reaches a method:
// Python and Rust methods are called through `self.`, Go's through a
// receiver, JavaScript's and TypeScript's through `this.`. There a bare
// `run()` in a file that also has a method `run` is the module's own
// function (in C++ or Java it may be the method).
bool BareCallsReachOnlyFreeFunctions(std::string_view language) {
  for (std::string_view listed :
       {"python", "go", "rust", "javascript", "jsx", "typescript", "tsx"}) {
    if (language == listed) return true;
  }
  return false;
}

/// Whether each symbol (by the byte offset of its name) is declared at the
/// file's top level: its line starts with the declaration, unindented, and
/// in Go it has no receiver (`func (s *Server) run(`).
std::vector<bool> TopLevelDeclarations(std::string_view text, std::string_view language,
                                       std::span<const size_t> name_offsets) {
  // The result has one entry per name offset, in the same order, so callers can index it by the
  // position of the symbol.
  std::vector<bool> top_level;
  top_level.reserve(name_offsets.size());
  for (size_t name : name_offsets) {
    // A name at offset 0 has nothing before it, and `name - 1` would wrap around, so that case is
    // answered without a search. In `a\n  run` the name is at 4, the newline is found at 1 and the
    // line starts at 2, on a space, so `run` is not top-level.
    size_t line = name == 0 ? std::string_view::npos : text.rfind('\n', name - 1);
    line = line == std::string_view::npos ? 0 : line + 1;
    bool unindented = line < text.size() && text[line] != ' ' && text[line] != '\t';
    std::string_view head = text.substr(line, name - line);
    // For `func (s *Server) run(` the head is `func (s *Server) `, whose text after `func` starts
    // with a parenthesis once trimmed, which marks a method. For `func run(` nothing is left after
    // trimming, so it counts as a free function.
    bool method = language == "go" && head.starts_with("func") &&
                  common::TrimStart(head.substr(4)).starts_with('(');
    top_level.push_back(unindented && !method);
  }
  return top_level;
}

/// Whether a call has no receiver or qualifier: its name stands alone, not
/// after `.`, `->` or `::`.
bool IsBareCall(std::string_view text, const CallSite& call) {
  if (call.name_index != call.match_index) return false;  // a member after a dot
  size_t at = call.name_index;
  while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
  // Only spaces and tabs have been stepped over, so reaching 0 means nothing else precedes the
  // name.
  if (at == 0) return true;
  char before = text[at - 1];
  if (before == '.') return false;
  // Both characters are needed: a lone `:` as in `case 1: run()` or a lone `>` as in `a > run()`
  // leaves the call bare. The length test keeps `at - 2` inside the text.
  if (at >= 2 &&
      ((before == ':' && text[at - 2] == ':') || (before == '>' && text[at - 2] == '-'))) {
    return false;
  }
  return true;
}

}  // namespace

std::vector<CallSite> FindCallSites(const ExtractionInput& input,
                                    std::span<const size_t> declared_names) {
  // These are byte offsets of declared names. A declaration such as `def run(` has the shape of a
  // call, and this set keeps its own name from being taken for one.
  std::unordered_set<size_t> declared(declared_names.begin(), declared_names.end());
  std::vector<CallSite> calls;
  GetPattern(CodePattern::kCall).VisitMatches(input.Subject(), [&](const RegexMatch& m) {
    RegexGroup member = m.Group(2);
    // The member group wins when it took part, so the call is named after the method and not its
    // receiver. The start of the whole match is kept beside the name's; IsBareCall compares the
    // two.
    RegexGroup name = member.success ? member : m.Group(1);
    if (!IsKeyword(name.value) && !declared.contains(name.index)) {
      calls.push_back({m.Index(), name.index, name.length});
    }
    return true;
  });
  return calls;
}

// Adds a reference for each call that does not look like a declaration, and an edge as well when a
// symbol contains it. `name_offsets` must be in the order of `symbols`, because the top-level
// flags made from it are looked up by symbol index.
void AppendCalls(const ExtractionInput& input, std::span<const CallSite> calls,
                 std::span<const CodeSymbol> symbols, std::span<const size_t> name_offsets,
                 std::vector<CodeReference>& references, std::vector<CodeDependencyEdge>& edges) {
  SymbolsByName by_name(symbols);
  // Stays empty for languages where a bare call may reach a method; the loop below reads an empty
  // list as "do not restrict the lookup".
  std::vector<bool> top_level;
  if (BareCallsReachOnlyFreeFunctions(input.file.language)) {
    top_level = TopLevelDeclarations(input.Text(), input.file.language, name_offsets);
  }
  // An index beyond the flags counts as not top-level, which also keeps the access in range.
  auto is_top_level = [&](size_t index) { return index < top_level.size() && top_level[index]; };
  ContainerIndex containers(symbols);
  DeclarationLines declarations(input.Text());
  ProviderProvenance reference_provenance =
      input.provenance.WithConfidence(std::min(input.provenance.confidence, kCallReferenceCap));
  ProviderProvenance local_provenance = input.provenance.WithConfidence(0.78);
  ProviderProvenance other_provenance = input.provenance.WithConfidence(0.62);
  for (const CallSite& call : calls) {
    if (declarations.IsDeclarationLikeCall(call.match_index)) continue;
    std::string_view name = input.Text().substr(call.name_index, call.name_length);
    SourceSpan span = input.positions.SpanForBytes(call.name_index, call.name_length);
    // The reference is added before the container is looked up, so a call outside any symbol still
    // leaves a reference and only its edge is dropped.
    AddReference(input, "call", "call", std::string(name), span, reference_provenance, references);
    // The match index is a byte offset while containers are searched by UTF-16 offset, hence the
    // conversion. The two differ as soon as a non-ASCII character comes earlier in the file.
    const CodeSymbol* container = containers.Nearest(input.positions.Utf16Offset(call.match_index));
    if (container == nullptr) continue;
    // In a Python file with both a function `run` and a method `run`, a bare `run()` is looked up
    // among the top-level declarations, so the method does not compete. `self.run()` is looked up
    // among all the symbols.
    ResolvedTarget target = !top_level.empty() && IsBareCall(input.Text(), call)
                                ? by_name.Resolve(name, is_top_level)
                                : by_name.Resolve(name);
    // Chosen while the status is still readable, since AddEdge takes `target` by move. Binding a
    // reference avoids copying a provenance per call.
    const ProviderProvenance& provenance =
        target.status == "local-symbol" ? local_provenance : other_provenance;
    AddEdge(*container, std::move(target), "calls", std::string(name), span, provenance, edges);
  }
}

std::vector<WordSite> FindWordSites(const ExtractionInput& input) {
  std::vector<WordSite> words;
  // Fetched once per file, outside the walk. Words reserved in this language alone are dropped
  // along with the shared keywords, so neither kind reaches AppendIdentifierReferences.
  std::span<const std::string_view> reserved = ReservedWords(input.file.language);
  GetPattern(CodePattern::kIdentifier).VisitMatches(input.Subject(), [&](const RegexMatch& m) {
    std::string_view word = m.Value();
    if (!IsKeyword(word) && !IsReservedWord(reserved, word)) words.push_back({m.Index(), m.Length()});
    return true;
  });
  return words;
}

void AppendIdentifierReferences(const ExtractionInput& input, std::span<const WordSite> words,
                                std::span<const CodeSymbol> symbols,
                                std::vector<CodeReference>& references) {
  // Starts of the symbols' spans, compared below with the words' own span starts; both sides are
  // span values, so no conversion is needed.
  std::unordered_set<int32_t> symbol_starts;
  symbol_starts.reserve(symbols.size());
  for (const CodeSymbol& symbol : symbols) symbol_starts.insert(symbol.span.start_byte);
  ProviderProvenance provenance = input.provenance.WithConfidence(
      std::min(input.provenance.confidence, kIdentifierReferenceCap));
  for (const WordSite& site : words) {
    std::string_view word = input.Text().substr(site.index, site.length);
    SourceSpan span = input.positions.SpanForBytes(site.index, site.length);
    // A word that begins where a symbol's span begins is taken as part of the declaration and not
    // as a use: with a symbol starting at 40, the word at 40 is skipped and the same name at 95 is
    // kept.
    if (symbol_starts.contains(span.start_byte)) continue;
    // Both kinds hash "identifier": a name is one fact whatever its case.
    AddReference(input, StartsWithUpperCase(word) ? "type-usage" : "identifier", "identifier",
                 std::string(word), span, provenance, references);
  }
}

std::vector<TypeRelationshipCapture> TypeRelationshipCaptures(std::string_view language,
                                                              const TextPositions& positions) {
  // A language outside the branches below, `javascript` and `jsx` among them, gets an empty list,
  // so the steps that take these captures add nothing for it.
  std::vector<TypeRelationshipCapture> captures;
  if (language == "c-sharp") {
    CSharpCaptures(positions, captures);
  } else if (language == "typescript" || language == "tsx") {
    ScriptCaptures(positions, captures);
  } else if (language == "python") {
    PythonCaptures(positions, captures);
  } else if (language == "java") {
    JavaCaptures(positions, captures);
  } else if (language == "rust") {
    RustCaptures(positions, captures);
  } else if (language == "go") {
    GoCaptures(positions, captures);
  }
  return captures;
}

void AppendTypeRelationshipReferences(const ExtractionInput& input,
                                      std::span<const TypeRelationshipCapture> captures,
                                      std::vector<CodeReference>& references) {
  ProviderProvenance provenance = input.provenance.WithConfidence(kTypeReferenceConfidence);
  for (const TypeRelationshipCapture& capture : captures) {
    // The capture's start is already a UTF-16 offset, so its length must be in UTF-16 units too,
    // and SpanFor is used where calls and identifiers use SpanForBytes.
    SourceSpan span = input.positions.SpanFor(capture.start_byte, Utf16Length(capture.target_name));
    // The reference kind is hashed as well as stored, so an inheritance reference and an
    // identifier reference to the same name at the same place get different ids.
    AddReference(input, capture.reference_kind, capture.reference_kind, capture.target_name, span,
                 provenance, references);
  }
}

void AppendTypeRelationshipEdges(const ExtractionInput& input,
                                 std::span<const TypeRelationshipCapture> captures,
                                 std::span<const CodeSymbol> symbols,
                                 std::vector<CodeDependencyEdge>& edges) {
  SymbolsByName by_name(symbols);
  ProviderProvenance local_provenance = input.provenance.WithConfidence(0.8);
  ProviderProvenance other_provenance = input.provenance.WithConfidence(0.68);
  for (const TypeRelationshipCapture& capture : captures) {
    // The edge needs a symbol of this file as its source. When no symbol bears the captured name
    // the edge is skipped, though AppendTypeRelationshipReferences still records the reference.
    const CodeSymbol* source = by_name.First(capture.source_name);
    if (source == nullptr) continue;
    ResolvedTarget target = by_name.Resolve(capture.target_name);
    // A target found in this file gives 0.8, any other status 0.68. The status has to be read
    // before `target` is moved into AddEdge.
    const ProviderProvenance& provenance =
        target.status == "local-symbol" ? local_provenance : other_provenance;
    SourceSpan span = input.positions.SpanFor(capture.start_byte, Utf16Length(capture.target_name));
    AddEdge(*source, std::move(target), capture.edge_kind, capture.target_name, span, provenance,
            edges);
  }
}

std::vector<ReferenceCapture> OverrideCaptures(std::string_view language,
                                               const TextPositions& positions) {
  std::optional<CodePattern> pattern;
  if (language == "c-sharp") {
    pattern = CodePattern::kCSharpOverride;
  } else if (language == "typescript" || language == "tsx") {
    pattern = CodePattern::kScriptOverride;
  } else if (language == "java") {
    pattern = CodePattern::kJavaOverride;
  }
  std::vector<ReferenceCapture> captures;
  // Without a pattern for the language the result is empty and the text is not scanned.
  if (!pattern) return captures;
  GetPattern(*pattern).VisitMatches(positions.Subject(), [&](const RegexMatch& m) {
    // The name may sit in a different group for each alternative of a pattern, so the first group
    // with real text is taken. A match where no group has any is passed over.
    if (std::optional<RegexGroup> name = FirstValueGroup(m)) {
      captures.push_back({std::string(name->value), positions.Utf16Offset(name->index)});
    }
    return true;
  });
  return captures;
}

void AppendOverrideReferences(const ExtractionInput& input,
                              std::span<const ReferenceCapture> captures,
                              std::vector<CodeReference>& references) {
  ProviderProvenance provenance = input.provenance.WithConfidence(kOverrideReferenceConfidence);
  for (const ReferenceCapture& capture : captures) {
    SourceSpan span = input.positions.SpanFor(capture.start_byte, Utf16Length(capture.target_name));
    AddReference(input, "override", "override", capture.target_name, span, provenance, references);
  }
}

void AppendOverrideEdges(const ExtractionInput& input, std::span<const ReferenceCapture> captures,
                         std::span<const CodeSymbol> symbols,
                         std::vector<CodeDependencyEdge>& edges) {
  SymbolsByName by_name(symbols);
  ContainerIndex containers(symbols);
  ProviderProvenance local_provenance = input.provenance.WithConfidence(0.78);
  ProviderProvenance other_provenance = input.provenance.WithConfidence(0.64);
  for (const ReferenceCapture& capture : captures) {
    // The capture already holds a UTF-16 offset, so it goes in unconverted, unlike the byte index
    // in AppendCalls. An override outside any symbol has no source and gives no edge.
    const CodeSymbol* container = containers.Nearest(capture.start_byte);
    if (container == nullptr) continue;
    ResolvedTarget target = by_name.Resolve(capture.target_name);
    // Without exactly one local bearer the target stays "unresolved", even
    // when no symbol bears the name.
    bool local = target.status == "local-symbol";
    // Only the status is replaced; the target that Resolve gave stays and is what the edge's id
    // hashes. `local` is saved first because it still has to pick the confidence: 0.78 for a local
    // target, 0.64 otherwise.
    if (!local) target.status = "unresolved";
    SourceSpan span = input.positions.SpanFor(capture.start_byte, Utf16Length(capture.target_name));
    AddEdge(*container, std::move(target), "overrides", capture.target_name, span,
            local ? local_provenance : other_provenance, edges);
  }
}

// Runs the capture step alone, on bare text without an ExtractionInput. The temporary
// TextPositions lasts until the call returns, and the captures own copies of their strings, so the
// result does not depend on `text` staying alive.
std::vector<TypeRelationshipCapture> CodePatternExtractor::ExtractTypeRelationshipCaptures(
    std::string_view language, std::string_view text) {
  return TypeRelationshipCaptures(language, TextPositions(text));
}

std::vector<ReferenceCapture> CodePatternExtractor::ExtractOverrideCaptures(
    std::string_view language, std::string_view text) {
  // The starts returned are UTF-16 offsets into `text`, not byte offsets, so they cannot index the
  // string directly once it holds non-ASCII characters.
  return OverrideCaptures(language, TextPositions(text));
}

}  // namespace drov::infrastructure::code_intelligence

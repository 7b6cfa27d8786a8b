/*
 * Turns one source file into a structure document by running regex steps over a copy of the text
 * with comments and strings blanked. Extract builds the texts and positions, takes the symbols
 * first, then gathers imports, type and override captures, calls and words, and turns these into
 * references and edges that may look up the symbols. Imports are the exception: they match the
 * original text and consult the blanked copy to tell code from comments. Both texts are indexed
 * with the same byte offsets, so blanking must never shift a byte. Duplicate ids are dropped last,
 * which makes the order of the appends decide which fact survives.
 */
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
using sdk::code_intelligence::CodeDiagnostic;
using sdk::code_intelligence::CodeFileIdentity;
using sdk::code_intelligence::CodeReference;
using sdk::code_intelligence::CodeStructureDocument;
using sdk::code_intelligence::CodeSymbol;
using sdk::code_intelligence::ImmutableList;
using sdk::code_intelligence::ProviderProvenance;

namespace {

// Keeps the first fact of each id where it stands, in place. An open-addressing
// table of positions finds the duplicates without a node per fact (a file may
// give hundreds of thousands) and in one pass.
template <typename T>
void DropLaterDuplicateIds(std::vector<T>& facts) {
  // A power of two lets a mask replace the modulo, and at least twice as many slots as facts
  // leaves empty ones, so every probe ends. 100 facts give 256 slots.
  size_t capacity = 16;
  while (capacity < facts.size() * 2) capacity *= 2;
  // The largest size_t can never be a position in the vector, so it marks a free slot.
  constexpr size_t kEmpty = static_cast<size_t>(-1);
  std::vector<size_t> table(capacity, kEmpty);  // positions of kept facts
  std::hash<std::string_view> hash;
  size_t kept = 0;
  for (size_t i = 0; i < facts.size(); ++i) {
    std::string_view id = facts[i].id;
    size_t slot = hash(id) & (capacity - 1);
    bool duplicate = false;
    for (; table[slot] != kEmpty; slot = (slot + 1) & (capacity - 1)) {
      // Positions in the table are those after compaction. A kept fact is not moved again, so its
      // id can be read there even while later facts shift down.
      if (facts[table[slot]].id == id) {
        duplicate = true;
        break;
      }
    }
    if (duplicate) continue;
    // Ids a, b, a, c keep three facts: the second a is skipped and c moves from position 3 to 2.
    // The test avoids moving a fact onto itself, which could empty its strings.
    if (kept != i) facts[kept] = std::move(facts[i]);
    table[slot] = kept++;
  }
  facts.erase(facts.begin() + static_cast<std::ptrdiff_t>(kept), facts.end());
}

/// Whether the byte at `at` lies in a comment or a string: blanked in the
/// text the patterns walk, but not blank as read.
bool IsHidden(const ExtractionInput& input, size_t at) {
  std::string_view original = input.positions.OriginalText();
  // A space in the original never counts as hidden, even inside a string, so callers test a byte
  // that is not a space. When the language is not masked both texts are the same and nothing is
  // hidden.
  return input.Text()[at] == ' ' && original[at] != ' ';
}

// `index` and `length` count bytes of the original text, while the id takes the UTF-16 offset.
// That offset is part of the id, so the same target imported at two places gives two references.
// The id is computed before `target` is moved, as designated initializers run in order.
void AddImport(const ExtractionInput& input, size_t index, size_t length, std::string target,
               std::vector<CodeReference>& out) {
  int32_t start = input.positions.Utf16Offset(index);
  out.push_back(CodeReference{
      .id = CodeStableId::ForReference(input.file.relative_path, "import", target, start),
      .file_path = input.file_path,
      .kind = "import",
      .target = std::move(target),
      .span = input.positions.SpanForBytes(index, length),
      .provenance = input.provenance,
  });
}

/// The import paths of a Go `import ( … )` block whose "(" is at `open`:
/// each line of the block that holds a quoted path, after an optional
/// name (`_`, `.`, an alias). Ends at the block's ")".
void AddGoImportBlock(const ExtractionInput& input, size_t open, std::vector<CodeReference>& out) {
  std::string_view original = input.positions.OriginalText();
  std::string_view masked = input.Text();
  size_t close = masked.find(')', open + 1);  // strings and comments are blanked there
  if (close == std::string_view::npos) close = masked.size();
  for (size_t line = open + 1; line < close;) {
    // On the last line `find` may return npos or a line break beyond the block; the minimum cuts
    // both back to `close`.
    size_t end = std::min(original.find('\n', line), close);
    size_t at = line;
    auto skip_blanks = [&] {
      while (at < end && (original[at] == ' ' || original[at] == '\t' || original[at] == '\r')) ++at;
    };
    skip_blanks();
    // Something other than a quote comes first: either a comment, which ends the work on this
    // line, or a name such as the `_` of `_ "embed"`, which is stepped over to reach the path.
    if (at < end && original[at] != '"' && original[at] != '`') {
      if (IsHidden(input, at)) {  // a comment line
        line = end == close ? close : end + 1;
        continue;
      }
      while (at < end && original[at] != ' ' && original[at] != '\t' && original[at] != '"' &&
             original[at] != '`') {
        ++at;
      }
      skip_blanks();
    }
    // Here a hidden quote is the wanted one: import paths are string literals, so the mask has
    // blanked them.
    if (at < end && (original[at] == '"' || original[at] == '`') && IsHidden(input, at)) {
      size_t path = at + 1;
      size_t quote = original.find(original[at], path);
      // The closing quote must stand on the same line and within the block, and an empty path is
      // dropped. A path starting at byte 10 with its quote at 13 has length 3.
      if (quote != std::string_view::npos && quote <= end && quote > path) {
        AddImport(input, path, quote - path, std::string(original.substr(path, quote - path)), out);
      }
    }
    // Steps past the line break, or lands on `close` to end the loop.
    line = end == close ? close : end + 1;
  }
}

/// Whether the text after `using` declares an alias (`Clock = …`).
bool IsAliasDeclaration(std::string_view rest) {
  // Takes one leading word and looks for a single `=` after it. `Clock = …` is an alias;
  // `namespace std` and `std::string` are not, since `std` and `::` follow the first word. Bytes
  // from 0x80 up count as word bytes so that names in other scripts are read whole.
  size_t at = 0;
  auto word_byte = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  while (at < rest.size() && word_byte(rest[at])) ++at;
  if (at == 0) return false;
  std::string_view after = common::TrimStart(rest.substr(at));
  return after.starts_with('=') && !after.starts_with("==");
}

}  // namespace

std::vector<CodeReference> ExtractImports(const ExtractionInput& input) {
  std::vector<CodeReference> imports;
  // Import targets are often strings, which the other steps see blanked.
  std::string_view original = input.positions.OriginalText();
  // Extract passes the same view twice when it masks nothing, so comparing the pointers tells
  // whether a blanked copy exists. Only then is a second regex subject built over the original.
  bool masked = original.data() != input.Text().data();
  std::optional<common::RegexSubject> unmasked;
  if (masked) unmasked.emplace(original);
  bool go = input.file.language == "go";
  bool c_family = input.file.language == "c" || input.file.language == "cpp";
  GetPattern(CodePattern::kImport)
      .VisitMatches(unmasked ? *unmasked : input.Subject(), [&](const common::RegexMatch& match) {
        std::optional<common::RegexGroup> group = FirstValueGroup(match);
        if (!group) return true;
        // The keyword itself must be code: a comment line that starts with
        // "from" or "require" imports nothing.
        size_t keyword = match.Index();
        // The pattern opens with `^\s*`, so a match can begin at indentation or at blank lines
        // before the keyword. Without this walk the hidden test would look at white space.
        while (keyword < group->index && common::IsWhiteSpace(static_cast<unsigned char>(original[keyword]))) {
          ++keyword;
        }
        if (masked && IsHidden(input, keyword)) return true;
        std::string_view target = common::Trim(group->value);
        // In a grouped Go import the match stops at the first quote or line end, so it yields
        // little more than the bracket. The block is then read line by line from that bracket's
        // byte.
        if (go && target.starts_with('(')) {
          AddGoImportBlock(input, group->index + group->value.find('('), imports);
          return true;
        }
        // The span keeps the length of the group as matched, while the target is trimmed, so
        // trailing blanks belong to the span only.
        size_t length = group->length;
        if (c_family) {
          std::string_view keyword_text = original.substr(keyword, group->index - keyword);
          // `using Clock = std::chrono::steady_clock;` names a type, imports nothing.
          if (keyword_text.starts_with("using") && IsAliasDeclaration(target)) return true;
          // `#include <chrono>`: the target is what stands between the brackets.
          if (group->index > 0 && original[group->index - 1] == '<') {
            // The pattern consumes the `<` but lets `>` into the group. `#include <chrono> //
            // time` gives the group `chrono> // time`; `close` is 6, which cuts both target and
            // span to `chrono`.
            size_t close = group->value.find('>');
            if (close != std::string_view::npos) length = close;
            target = common::Trim(group->value.substr(0, length));
          }
        }
        AddImport(input, group->index, length, std::string(target), imports);
        return true;
      });
  return imports;
}

// Gives one edge per import, from the file's path to the target as written. The target is not
// looked up among the symbols, hence the status "external-name".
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

CodeStructureDocument CodePatternExtractor::Extract(const CodeFileIdentity& file,
                                                    std::string_view text,
                                                    const ProviderProvenance& provenance,
                                                    ExtractionScope scope,
                                                    std::optional<std::vector<ByteRange>> hidden) {
  // Declared outside the branch because `pattern_text` may view it, and the positions and every
  // later step read through that view.
  std::string masked;
  std::string_view pattern_text = text;
  if (MasksLanguage(file.language)) {
    // Ranges given by the caller win over the scan. For a language that is not masked they are
    // ignored.
    if (!hidden) hidden = ScanCommentsAndStrings(file.language, text);
    masked = MaskRanges(text, *hidden);
    pattern_text = masked;
  }
  TextPositions positions(text, pattern_text);
  common::SharedString file_path(file.relative_path);
  ExtractionInput input{file, positions, provenance, file_path};
  SyntacticQueryPack pack =
      TreeSitterQueryRegistry::FindQueryPack(file.language).value_or(kBasicPack);

  // Runs before the other steps because calls, identifier references and edges are built with
  // these symbols and name offsets.
  ExtractedSymbols extracted = ExtractSymbols(input);
  std::vector<CodeSymbol>& symbols = extracted.symbols;
  // Returns before the imports and the other costly steps, so an outline also carries no
  // diagnostics.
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
  // One pass of captures serves both the references and the edges below, whether the pack asks for
  // inheritance, implementation or both.
  if (relationships) type_captures = TypeRelationshipCaptures(file.language, positions);
  std::vector<ReferenceCapture> override_captures;
  if (pack.overrides) override_captures = OverrideCaptures(file.language, positions);

  // Every call site and word gives at most one fact of each list.
  std::vector<CallSite> calls;
  if (pack.calls) calls = FindCallSites(input, extracted.name_offsets);
  std::vector<WordSite> words;
  if (pack.references) words = FindWordSites(input);
  std::vector<CodeReference> references;
  references.reserve(imports.size() + calls.size() + words.size() + type_captures.size() +
                     override_captures.size());
  std::vector<CodeDependencyEdge> edges;
  // Words are left out of this sum because identifier references add no edges.
  edges.reserve(imports.size() + calls.size() + type_captures.size() + override_captures.size());

  // Must come before the next statement, which moves the strings out of `imports`.
  AppendImportEdges(input, imports, edges);
  references.insert(references.end(), std::make_move_iterator(imports.begin()),
                    std::make_move_iterator(imports.end()));
  if (pack.calls) AppendCalls(input, calls, symbols, extracted.name_offsets, references, edges);
  if (pack.references) AppendIdentifierReferences(input, words, symbols, references);
  if (relationships) {
    AppendTypeRelationshipReferences(input, type_captures, references);
    AppendTypeRelationshipEdges(input, type_captures, symbols, edges);
  }
  if (pack.overrides) {
    AppendOverrideReferences(input, override_captures, references);
    AppendOverrideEdges(input, override_captures, symbols, edges);
  }
  // The first fact of an id wins, so imports take precedence over calls, calls over identifier
  // words, and those over type and override references.
  DropLaterDuplicateIds(references);
  DropLaterDuplicateIds(edges);

  // A file of code in which the patterns found no declaration says so: its
  // constructs may be ones they do not cover, and nothing else would tell.
  std::vector<CodeDiagnostic> diagnostics;
  // The blanked text is tested, so an empty file or one holding only comments gets no diagnostic.
  if (symbols.empty() && HasDeclarationPatterns(file.language) &&
      pattern_text.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    // The offset is fixed at 0 because the finding concerns the whole file and has no span; its id
    // depends only on path and code.
    diagnostics.push_back(CodeDiagnostic{
        .id = CodeStableId::ForDiagnostic(file.relative_path, sdk::code_intelligence::kNoSymbolsDiagnosticCode, 0),
        .file_path = file_path,
        .severity = "info",
        .code = std::string(sdk::code_intelligence::kNoSymbolsDiagnosticCode),
        .message = "No declarations found: the " + file.language +
                   " patterns matched nothing outside comments and strings.",
        .span = std::nullopt,
        .provenance = provenance,
    });
  }

  // The symbols are moved only here, since the append steps and the emptiness test above still
  // read them through the reference into `extracted`.
  return CodeStructureDocument{
      .file = file,
      .provenance = provenance,
      .symbols = ImmutableList<CodeSymbol>(std::move(symbols)),
      .references = ImmutableList<CodeReference>(std::move(references)),
      .dependency_edges = ImmutableList<CodeDependencyEdge>(std::move(edges)),
      .diagnostics = ImmutableList<CodeDiagnostic>(std::move(diagnostics)),
  };
}

}  // namespace drov::infrastructure::code_intelligence

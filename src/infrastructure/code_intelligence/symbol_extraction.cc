// The symbol step of CodePatternExtractor: one or two pattern passes per
// language, each match's kind taken from the construct it matched, and the
// members of Go's grouped type declarations.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "application/services/code_stable_id.h"
#include "infrastructure/code_intelligence/code_extraction_steps.h"
#include "infrastructure/code_intelligence/code_patterns.h"

namespace drov::infrastructure::code_intelligence {

using application::services::CodeStableId;
using sdk::code_intelligence::CodeSymbol;

namespace {

/// The symbol passes of one language. A second pass's symbols are all of
/// one kind, "method" or "function".
struct SymbolPasses {
  std::string_view language;
  CodePattern first;
  std::optional<CodePattern> second;
  std::string_view second_kind;
  /// A data language's: its symbols are keys, not declarations of code.
  bool keys = false;
};

// Compared case-sensitively: "Python" is not "python" here, though the pack
// lookup ignores case.
constexpr SymbolPasses kPasses[] = {
    {"c-sharp", CodePattern::kCSharpType, CodePattern::kCSharpMethod, "method"},
    {"typescript", CodePattern::kScriptClass, CodePattern::kScriptFunction, "function"},
    {"tsx", CodePattern::kScriptClass, CodePattern::kScriptFunction, "function"},
    {"javascript", CodePattern::kScriptClass, CodePattern::kScriptFunction, "function"},
    {"jsx", CodePattern::kScriptClass, CodePattern::kScriptFunction, "function"},
    {"python", CodePattern::kPythonDefinition},
    {"go", CodePattern::kGoDeclaration},
    {"rust", CodePattern::kRustItem},
    {"java", CodePattern::kJavaDeclaration},
    {"c", CodePattern::kCDeclaration},
    {"cpp", CodePattern::kCDeclaration},
    {"bash", CodePattern::kBashFunction},
    {"json", CodePattern::kJsonKey, std::nullopt, {}, true},
    {"toml", CodePattern::kTomlKey, std::nullopt, {}, true},
    {"yaml", CodePattern::kYamlKey, std::nullopt, {}, true},
};

/// The language's row, if it has one.
const SymbolPasses* FindPasses(std::string_view language) {
  for (const SymbolPasses& passes : kPasses) {
    if (passes.language == language) return &passes;
  }
  return nullptr;
}

// A byte of a word: ASCII letters, digits and the underscore, and every byte
// of a character outside ASCII, so that a name such as `Größe` is one word
// (the keywords sought among the words are all ASCII).
bool IsWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

/// The word starting at or after `at`, past blanks, or empty.
std::string_view WordAt(std::string_view text, size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' ||
                              text[at] == '\n')) {
    ++at;
  }
  size_t end = at;
  while (end < text.size() && IsWordByte(text[end])) ++end;
  return text.substr(at, end - at);
}

/// The symbol kind a declaring keyword gives, or nothing for another word.
std::optional<std::string_view> KeywordKind(std::string_view word) {
  static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
      {"class", "class"},   {"interface", "interface"}, {"struct", "struct"}, {"enum", "enum"},
      {"record", "class"},  {"trait", "interface"},     {"impl", "impl"},     {"def", "function"},
      {"fn", "function"},   {"func", "function"},       {"function", "function"},
      {"type", "type"},
  };
  for (const auto& [keyword, kind] : kKinds) {
    if (word == keyword) return kind;
  }
  return std::nullopt;
}

/// What a Go type declaration declares, by the word after its name (and
/// type parameters): a struct, an interface, or another type.
std::string_view GoTypeKind(std::string_view text, size_t after_name) {
  size_t at = after_name;
  if (at < text.size() && text[at] == '[') {  // type parameters
    int depth = 0;
    for (; at < text.size(); ++at) {
      if (text[at] == '[') ++depth;
      if (text[at] == ']' && --depth == 0) break;
      if (text[at] == '\n') return "type";
    }
    ++at;
  }
  std::string_view word = WordAt(text, at);
  if (word == "struct" || word == "interface") return word;
  return "type";
}

/// The kind of a symbol, from the construct its pattern matched: the
/// declaring keyword before its name (`class`, `struct`, `trait`, `impl`,
/// `def`, …), never a word elsewhere in the text (a function named
/// `classify` is a function). Function alternatives of the C and Java
/// patterns (all but the first, whose group 1 names a type) name no
/// keyword: their return type may be `struct point`.
std::string DeclarationKind(CodePattern pattern, const common::RegexMatch& match,
                            const common::RegexGroup& name, std::string_view text) {
  if ((pattern == CodePattern::kCDeclaration || pattern == CodePattern::kJavaDeclaration) &&
      !match.Group(1).success) {
    return "function";
  }
  std::string_view head = text.substr(match.Index(), name.index - match.Index());
  for (size_t at = 0; at < head.size();) {
    if (!IsWordByte(head[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < head.size() && IsWordByte(head[end])) ++end;
    if (std::optional<std::string_view> kind = KeywordKind(head.substr(at, end - at))) {
      if (*kind == "type") return std::string(GoTypeKind(text, name.index + name.length));
      return std::string(*kind);
    }
    at = end;
  }
  return "function";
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
// `return foo(`, `throw new X(`). Only words the file's language reserves:
// Go's `func (c *Client) do(` declares a method named do. The other words
// of the keyword set stay possible names, as Rust's `fn from` or Python's
// `def type`; `new` names functions in Rust, Go, Python and C.
bool IsStatementKeyword(std::string_view language, std::string_view name) {
  if (!IsKeyword(name)) return false;
  for (std::string_view word : {"if", "else", "for", "return"}) {
    if (name == word) return true;
  }
  bool go = language == "go";
  bool python = language == "python";
  bool rust = language == "rust";
  if (name == "while") return !go;
  if (name == "do" || name == "try") return !go && !python;  // both reserved in Rust
  if (name == "switch" || name == "case") return !python && !rust;
  if (name == "throw" || name == "catch") return !go && !python && !rust;
  if (name != "new") return false;
  for (std::string_view reserving :
       {"cpp", "java", "c-sharp", "javascript", "jsx", "typescript", "tsx"}) {
    if (language == reserving) return true;
  }
  return false;
}

/// A symbol whose declaration spans [match_start, match_end) bytes and whose
/// name is [name_index, name_index + name.size()).
void AddSymbol(const ExtractionInput& input, size_t match_start, size_t match_end,
               size_t name_index, std::string_view name, std::string kind,
               ExtractedSymbols& out) {
  const TextPositions& positions = input.positions;
  size_t start = DeclarationStart(input.Text(), match_start, name_index);
  std::string name_text(name);
  out.symbols.push_back(CodeSymbol{
      .id = CodeStableId::ForSymbol(input.file.relative_path, kind, name_text,
                                    positions.Utf16Offset(name_index)),
      .file_path = input.file_path,
      .language = input.file.language,
      .name = std::move(name_text),
      .kind = std::move(kind),
      .span = positions.SpanForBytes(start, match_end - start),
      .provenance = input.provenance,
  });
  out.name_offsets.push_back(name_index);
}

void RunSymbolPass(const ExtractionInput& input, CodePattern pattern,
                   std::optional<std::string_view> fixed_kind, ExtractedSymbols& out) {
  std::string_view text = input.Text();
  VisitPatternMatches(pattern, input.Subject(), [&](const common::RegexMatch& match) {
    std::optional<common::RegexGroup> name = FirstValueGroup(match);
    if (!name || IsStatementKeyword(input.file.language, name->value)) return true;
    std::string kind = fixed_kind ? std::string(*fixed_kind)
                                  : DeclarationKind(pattern, match, *name, text);
    AddSymbol(input, match.Index(), match.Index() + match.Length(), name->index, name->value,
              std::move(kind), out);
    return true;
  });
}

/// The members of each `type ( … )` group: every line of the group, outside
/// the bodies of its members, that starts with a name. The pattern finds
/// where a group opens; its members are found by their place, which no
/// pattern can see.
void AddGoTypeGroupMembers(const ExtractionInput& input, ExtractedSymbols& out) {
  std::string_view text = input.Text();
  GetPattern(CodePattern::kGoTypeGroup).VisitMatches(input.Subject(), [&](const common::RegexMatch& m) {
    int depth = 0;  // brackets open inside the group
    bool line_start = true;
    size_t at = m.Index() + m.Length();
    for (; at < text.size(); ++at) {
      char c = text[at];
      if (c == '\n') {
        line_start = true;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r') continue;
      if (depth == 0 && c == ')') break;
      if (depth == 0 && line_start && IsWordByte(c) && !(c >= '0' && c <= '9')) {
        size_t end = at;
        while (end < text.size() && IsWordByte(text[end])) ++end;
        std::string_view name = text.substr(at, end - at);
        if (!IsKeyword(name)) {
          AddSymbol(input, at, end, at, name, std::string(GoTypeKind(text, end)), out);
        }
        at = end - 1;
        line_start = false;
        continue;
      }
      line_start = false;
      if (c == '(' || c == '[' || c == '{') ++depth;
      if ((c == ')' || c == ']' || c == '}') && depth > 0) --depth;
    }
    return true;
  });
}

}  // namespace

bool HasDeclarationPatterns(std::string_view language) {
  const SymbolPasses* passes = FindPasses(language);
  return passes != nullptr && !passes->keys;
}

ExtractedSymbols ExtractSymbols(const ExtractionInput& input) {
  // Another language is read as C#, without its method pass.
  static constexpr SymbolPasses kOther{{}, CodePattern::kCSharpType};
  const SymbolPasses* found = FindPasses(input.file.language);
  const SymbolPasses& passes = found != nullptr ? *found : kOther;
  ExtractedSymbols extracted;
  std::optional<std::string_view> first_kind;
  if (passes.keys) first_kind = "key";
  RunSymbolPass(input, passes.first, first_kind, extracted);
  if (passes.second) RunSymbolPass(input, *passes.second, passes.second_kind, extracted);
  if (input.file.language == "go") AddGoTypeGroupMembers(input, extracted);
  return extracted;
}

}  // namespace drov::infrastructure::code_intelligence

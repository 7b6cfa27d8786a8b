#ifndef DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_PATTERNS_H_
#define DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_PATTERNS_H_

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "common/regex.h"

namespace drov::infrastructure::code_intelligence {

/// The regular expressions of pattern extraction. They are the design of the
/// extractor: the facts, and so the stable ids, follow from their exact text,
/// so any change to one is a change of every stored id it produces.
///
/// Each is compiled on its first use, once per process, and shared read-only
/// by concurrent extractions. All run in multi-line mode except
/// kGoTypeBody (single-line) and kMarkdownHeadingPrefix (no option).
enum class CodePattern {
  // Symbols.
  kCSharpType,
  kCSharpMethod,
  kScriptFunction,
  kScriptClass,
  kPythonDefinition,
  kGoDeclaration,
  /// `type (`, which opens a group of Go type declarations.
  kGoTypeGroup,
  kRustItem,
  kJavaDeclaration,
  kCDeclaration,
  kBashFunction,
  kJsonKey,
  kTomlKey,
  kYamlKey,
  // Imports, calls and identifiers.
  kImport,
  kCall,
  kIdentifier,
  // Type relationships.
  kCSharpBaseList,
  kScriptHeritage,
  kPythonClassBases,
  kJavaHeritage,
  kRustImpl,
  kGoTypeBody,
  // Overrides.
  kCSharpOverride,
  kScriptOverride,
  kJavaOverride,
  // Markdown.
  kMarkdownHeading,
  kMarkdownCodeBlock,
  kMarkdownFrontmatter,
  kFrontmatterEntry,
  kMarkdownWord,
  kMarkdownHeadingPrefix,
  kMarkdownLink,
  kMarkdownInlineCode,
  kMarkdownHeadingMarker,
  kMarkdownEmphasis,
  kAnchorDisallowedChars,
  kWhitespaceRun,
  kMarkdownFenceLine,
  kBlankLineRun,
};

inline constexpr size_t kCodePatternCount = 40;

/// Every pattern, in declaration order (for tools that run them all).
std::array<CodePattern, kCodePatternCount> AllCodePatterns();

/// The compiled pattern (compiled on first use).
const common::Regex& GetPattern(CodePattern pattern);

/// The pattern's name, e.g. "CSharpTypePattern".
std::string_view PatternName(CodePattern pattern);

/// The pattern's text, in the .NET dialect the regex layer translates.
std::string_view PatternText(CodePattern pattern);

/// Visits the matches of a pattern over a text, as GetPattern(pattern)'s
/// VisitMatches does; CDeclarationPattern takes a faster road to the same
/// matches (see VisitCDeclarationMatches).
common::RegexWalkEnd VisitPatternMatches(
    CodePattern pattern, const common::RegexSubject& subject,
    const std::function<bool(const common::RegexMatch&)>& visit);

/// Whether a word is one of the 57 keywords (ordinal, case-sensitive) that
/// never become a call, identifier or type-body fact.
bool IsKeyword(std::string_view word);

/// The reserved words of `language` outside the shared keyword set, sorted
/// ordinally; empty for a language without such a list.
std::span<const std::string_view> ReservedWords(std::string_view language);

/// Whether `word` is one of `reserved` (a ReservedWords list).
bool IsReservedWord(std::span<const std::string_view> reserved, std::string_view word);

/// Whether a word starts with an upper-case (or title-case) letter of any
/// script: `Größe` and `Ärger` do, `größe` does not. A letter is taken as
/// upper-case when it has a lower-case form.
bool StartsWithUpperCase(std::string_view word);

/// Whether a word starts with a lower-case letter of any script: one that
/// has an upper-case form (`ñandú`, `größe`).
bool StartsWithLowerCase(std::string_view word);

/// The name group of a match: of the groups numbered 1 up to the pattern's
/// last, the first that took part in the match with text that is neither
/// empty nor only white space. For patterns with alternatives this picks the
/// group of whichever alternative matched.
std::optional<common::RegexGroup> FirstValueGroup(const common::RegexMatch& match);

}  // namespace drov::infrastructure::code_intelligence

#endif  // DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_PATTERNS_H_

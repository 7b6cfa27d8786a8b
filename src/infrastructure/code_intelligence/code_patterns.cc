#include "infrastructure/code_intelligence/code_patterns.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "common/text.h"
#include "infrastructure/code_intelligence/c_declaration_scan.h"

namespace drov::infrastructure::code_intelligence {
namespace {

using common::LazyRegex;
using common::RegexOptions;

struct PatternRow {
  std::string_view name;
  std::string_view text;
  RegexOptions options;
};

// One row per CodePattern, in its order.
//
// The declaration patterns of C, Go, Rust, Java and JavaScript go beyond
// their first forms where those plainly meant a construct and missed or
// misread it: C++ operators, qualified and templated names, return types on
// their own line and specialisations; an attribute macro line before a C
// function (parameter lists must balance); Go generics (grouped `type ( … )`
// members are found by GoTypeGroupPattern and their place); Rust impls for
// paths, references and slices, and no `-> impl Trait`; Java constructors
// without a modifier; JavaScript arrow functions, and no `(a + b) >>> 1`.
// The C function head is a run of at most eight type words: its first form,
// "[\w\*\s]*" followed by "\s+", could split a blank run in every way and
// gave up at the engine's limit after a long comment (object.h gave no
// symbol at all).
//
// Names are read as each language's identifiers are written, in any script:
// a letter (\p{L}, \p{Nl}) or underscore, then word characters (\w, spacing
// marks), with `$` in JavaScript and TypeScript. Their first forms'
// "[A-Za-z_][A-Za-z0-9_]*" cut `class Größe` to `Gr` and missed Go's
// `func ext۰math۰Abs`. TOML bare keys stay ASCII, as TOML has them.
//
// A Bash function needs the `function` keyword or `()`: `fi`, `done` or
// `esac` followed by a `{ … }` group was a function named after them. In C,
// no word of a function head is a statement keyword or `namespace`
// (`case L_('l'): if (…) {`, `if _GLIBCXX17_CONSTEXPR (`, `namespace std
// _GLIBCXX_VISIBILITY(default)` were functions), a type name may follow
// export macros and attributes (`class API Widget`), a function name its
// specialisation's arguments (`swap<int>(`), and a member may end in macro
// qualifiers or `noexcept(noexcept(…))`. A Java array type may have
// a blank before its brackets (`String []`). A Rust trait's arguments may
// hold arrays (`impl IntoSpans<[Span; 1]> for Span`), and an impl whose
// type is no name (`for $type` in a macro) names nothing rather than its
// trait.
//
// CallPattern differs from its first form, "name\s*(?:\.\s*member)?\s*\(",
// only in taking each run of white space whole: the two runs around the
// optional member split a run between them in every way before giving up,
// so each word before a long blank stretch (a comment, blanked) cost the
// square of its length once a "(" stood anywhere after it. linux/nl80211.h
// went from 0.02 s to 5 s with one `__attribute__((packed))` after its
// comments. Both forms match the same text.
//
// JavaOverridePattern differs from its first form, whose head
// "@Override\s+(?:\r?\n\s*)+" backtracked exponentially over blank lines
// (ending at the engine's limit and losing every later override of the file)
// and needed white space before the line break, so it never matched an LF
// file. The head now requires a line break ahead and takes the white space
// atomically: the same matches wherever the old form matched, plus LF files.
constexpr PatternRow kRows[] = {
    {"CSharpTypePattern",
     R"re(\b(?:class|interface|struct|enum|record)\s+([\p{L}\p{Nl}_][\w\p{Mc}]*))re",
     RegexOptions::Multiline},
    {"CSharpMethodPattern",
     R"re(\b(?:public|private|protected|internal|static|async|virtual|override|sealed|partial|\s)+(?!class\b|interface\b|struct\b|record\b|enum\b)[\p{L}\p{Nl}_][\w\p{Mc}<>,\[\]\?]*\s+([\p{L}\p{Nl}_][\w\p{Mc}]*)\s*\()re",
     RegexOptions::Multiline},
    {"ScriptFunctionPattern",
     R"re(\b(?:export\s+)?(?:async\s+)?function\s+([\p{L}\p{Nl}_$][\w\p{Mc}$\u200C\u200D]*)|\b(?:const|let|var)\s+([\p{L}\p{Nl}_$][\w\p{Mc}$\u200C\u200D]*)\s*=\s*(?:async\s*)?(?:function\b\s*\*?\s*(?:[\p{L}\p{Nl}_$][\w\p{Mc}$\u200C\u200D]*\s*)?\(|\((?:[^()]|\([^()]*\))*\)(?:\s*:\s*[^;{}()=]+)?\s*=>)|(?<=\.)([\p{L}\p{Nl}_$][\w\p{Mc}$\u200C\u200D]*)\s*=\s*(?:async\s*)?function\b)re",
     RegexOptions::Multiline},
    {"ScriptClassPattern",
     R"re(\b(?:export\s+)?class\s+([\p{L}\p{Nl}_$][\w\p{Mc}$\u200C\u200D]*))re",
     RegexOptions::Multiline},
    {"PythonDefinitionPattern",
     R"re(^\s*(?:async\s+def|def|class)\s+([\p{L}\p{Nl}_][\w\p{Mc}]*))re", RegexOptions::Multiline},
    {"GoDeclarationPattern",
     R"re(\bfunc\s+(?:\([^)]+\)\s*)?([\p{L}\p{Nl}_][\w\p{Mc}]*)\s*(?:\[(?:[^\[\]]|\[[^\[\]]*\])*\]\s*)?\(|\btype\s+([\p{L}\p{Nl}_][\w\p{Mc}]*)(?:\[(?:[^\[\]]|\[[^\[\]]*\])*\])?\s+)re",
     RegexOptions::Multiline},
    {"GoTypeGroupPattern", R"re(\btype\s*\()re", RegexOptions::Multiline},
    {"RustItemPattern",
     R"re(\b(?:fn|struct|enum|trait)\s+([\p{L}\p{Nl}_][\w\p{Mc}]*)|^[ \t]*(?:(?:pub(?:\s*\([^()]*\))?|unsafe|default)\s+)*impl\b(?:\s*<(?:(?:[^<>{};\[]|\[[^\[\]{}]*\])|<(?:(?:[^<>{};\[]|\[[^\[\]{}]*\])|<(?:[^<>{};\[]|\[[^\[\]{}]*\])*>)*>)*>)?\s*(?:const\s+)?(?:!?\s*(?:[\p{L}\p{Nl}_][\w\p{Mc}]*\s*::\s*)*[\p{L}\p{Nl}_][\w\p{Mc}]*(?:\s*<(?:(?:[^<>{};\[]|\[[^\[\]{}]*\])|<(?:(?:[^<>{};\[]|\[[^\[\]{}]*\])|<(?:[^<>{};\[]|\[[^\[\]{}]*\])*>)*>)*>)?\s+for\s+)?(?:&\s*(?:'[\p{L}\p{Nl}_][\w\p{Mc}]*\s*)?(?:mut\s+)?|\[\s*|\*\s*(?:const|mut)\s+|dyn\s+)*(?:[\p{L}\p{Nl}_][\w\p{Mc}]*\s*::\s*)*([\p{L}\p{Nl}_][\w\p{Mc}]*)(?![\w\p{Mc}]*\s*(?:<[^{}]*?>)?\s+for\b))re",
     RegexOptions::Multiline},
    {"JavaDeclarationPattern",
     R"re(\b(?:class|interface|enum|record)\s+([\p{L}\p{Nl}_][\w\p{Mc}]*)|\b(?:(?:public|private|protected|static|final|abstract|synchronized|native|default)\s+)*(?:<[^()]*?>\s*)?(?!(?:new|return|throw|else|case|yield|assert|instanceof)\b)[\p{L}\p{Nl}_][\w\p{Mc}.]*(?:<[^()]*?>)?(?:\s*\[\s*\])*\s+([\p{L}\p{Nl}_][\w\p{Mc}]*)\s*\(|\b(?:public|private|protected)\s+(\p{Lu}[\w\p{Mc}]*)\s*\(|^[ \t]*(?:<[^()]*?>\s*)?(\p{Lu}[\w\p{Mc}]*)\s*\((?:[^;{}()]|\([^;{}()]*\))*\)\s*(?:throws\s+[\w\p{Mc}.,<>\s]+?)?\{)re",
     RegexOptions::Multiline},
    {"CDeclarationPattern",
     R"re(\b(?:struct|class|enum(?:\s+(?:class|struct))?)\s+(?:(?:[A-Z_][A-Z0-9_]*|__declspec|__attribute__|alignas)(?:\s*\((?:[^()]|\((?:[^()]|\([^()]*\))*\))*\))?\s+|\[\[(?:[^\[\]]|\[[^\[\]]*\])*\]\]\s*)*([\p{L}\p{Nl}_][\w\p{Mc}]*)(?:\s*<(?:[^<>;{}()]|<(?:[^<>;{}()]|<[^<>;{}()]*>)*>)*>)?(?=\s*(?:\{|:[^:]|final\b))|(?:(?<!namespace\s)\b(?!namespace\b)(?:(?:::)?(?!(?:operator|namespace|if|else|case|return|while|for|switch|do|goto|throw|new|delete|typedef|using|sizeof)\b)[\p{L}\p{Nl}_][\w\p{Mc}]*(?:\s*<(?:[^<>;{}()]|<(?:[^<>;{}()]|<[^<>;{}()]*>)*>)*>)?(?:::[\p{L}\p{Nl}_][\w\p{Mc}]*(?:\s*<(?:[^<>;{}()]|<(?:[^<>;{}()]|<[^<>;{}()]*>)*>)*>)?)*[\s\*&]+){1,8}(?:[\p{L}\p{Nl}_][\w\p{Mc}]*(?:\s*<(?:[^<>;{}()]|<(?:[^<>;{}()]|<[^<>;{}()]*>)*>)*>)?\s*::\s*)*(operator\s*(?:\(\s*\)|\[\s*\]|[^\s\w()\[\]]{1,3})|operator\s+[\p{L}\p{Nl}_][\w\p{Mc}]*|(?!(?:requires|noexcept|decltype|alignof|static_assert)\b)~?[\p{L}\p{Nl}_][\w\p{Mc}]*)|^[ \t]*(?:[\p{L}\p{Nl}_][\w\p{Mc}]*(?:\s*<(?:[^<>;{}()]|<(?:[^<>;{}()]|<[^<>;{}()]*>)*>)*>)?\s*::\s*)+(~?[\p{L}\p{Nl}_][\w\p{Mc}]*)|^[ \t]*(?:[\p{L}\p{Nl}_][\w\p{Mc}]*(?:\s*<(?:[^<>;{}()]|<(?:[^<>;{}()]|<[^<>;{}()]*>)*>)*>)?\s*::\s*)*(operator\s*(?:\(\s*\)|\[\s*\]|[^\s\w()\[\]]{1,3})|operator\s+[\p{L}\p{Nl}_][\w\p{Mc}]*))(?:\s*<(?:[^<>;{}()]|<(?:[^<>;{}()]|<[^<>;{}()]*>)*>)*>)?\s*\((?:[^;{}()]|\((?:[^;{}()]|\([^;{}()]*\))*\))*\)(?:\s*(?:(?:const|volatile|override|final)\b|noexcept\b(?:\s*\((?:[^;{}()]|\((?:[^;{}()]|\([^;{}()]*\))*\))*\))?|throw\s*\([^;{}()]*\)|[A-Z_][A-Z0-9_]*\b(?:\s*\((?:[^;{}()]|\((?:[^;{}()]|\([^;{}()]*\))*\))*\))?|&&?))*(?:\s*->[^;{}]*|\s*:[^;{}]*|\s*requires\b[^;{}]*)?\s*\{)re",
     RegexOptions::Multiline},
    {"BashFunctionPattern",
     R"re(^\s*(?:function\s+([\p{L}\p{Nl}_][\w\p{Mc}-]*)\s*(?:\(\s*\))?|([\p{L}\p{Nl}_][\w\p{Mc}-]*)\s*\(\s*\))\s*\{)re",
     RegexOptions::Multiline},
    {"JsonKeyPattern", R"re("([^"]+)"\s*:)re", RegexOptions::Multiline},
    {"TomlKeyPattern", R"re(^\s*([A-Za-z0-9_.-]+)\s*=)re", RegexOptions::Multiline},
    {"YamlKeyPattern", R"re(^\s*([\w\p{Mc}.-]+)\s*:)re", RegexOptions::Multiline},
    {"ImportPattern",
     R"re(^\s*(?:(?:using\s+(?!var\b))|import\s+|from\s+|package\s+|#include\s+|require\s+|source\s+)["<']?([^"<';\n]+))re",
     RegexOptions::Multiline},
    {"CallPattern",
     R"re(\b([\p{L}\p{Nl}_$][\w\p{Mc}$\u200C\u200D]*)(?>\s*)(?:\.(?>\s*)([\p{L}\p{Nl}_$][\w\p{Mc}$\u200C\u200D]*)(?>\s*))?\()re",
     RegexOptions::Multiline},
    {"IdentifierPattern", R"re(\b[\p{L}\p{Nl}_$][\w\p{Mc}$\u200C\u200D]*\b)re",
     RegexOptions::Multiline},
    {"CSharpBaseListPattern",
     R"re(\b(?:class|record|struct|interface)\s+([\p{L}\p{Nl}_][\w\p{Mc}]*)\s*:\s*([^{\n]+))re",
     RegexOptions::Multiline},
    {"ScriptHeritagePattern",
     R"re(\b(?:class|interface)\s+([\p{L}\p{Nl}_$][\w\p{Mc}$\u200C\u200D]*)(?:\s+extends\s+([\p{L}\p{Nl}_$][\w\p{Mc}$\u200C\u200D.]*))?(?:\s+implements\s+([^{]+))?)re",
     RegexOptions::Multiline},
    {"PythonClassBasesPattern", R"re(\bclass\s+([\p{L}\p{Nl}_][\w\p{Mc}]*)\s*\(([^)]*)\))re",
     RegexOptions::Multiline},
    {"JavaHeritagePattern",
     R"re(\b(?:class|interface|record)\s+([\p{L}\p{Nl}_][\w\p{Mc}]*)(?:\s+extends\s+([\p{L}\p{Nl}_][\w\p{Mc}.,\s]*))?(?:\s+implements\s+([\p{L}\p{Nl}_][\w\p{Mc}.,\s]*))?)re",
     RegexOptions::Multiline},
    {"RustImplPattern",
     R"re(\bimpl\s+(?:(?<trait>[\p{L}\p{Nl}_][\w\p{Mc}:<>]*)\s+for\s+)?(?<type>[\p{L}\p{Nl}_][\w\p{Mc}:<>]*))re",
     RegexOptions::Multiline},
    {"GoTypeBodyPattern",
     R"re(\btype\s+([\p{L}\p{Nl}_][\w\p{Mc}]*)\s+(?:struct|interface)\s*\{([^}]*)\})re",
     RegexOptions::Singleline},
    {"CSharpOverridePattern",
     R"re(\boverride\s+[\p{L}\p{Nl}_][\w\p{Mc}<>,\[\]\?]*\s+([\p{L}\p{Nl}_][\w\p{Mc}]*)\s*\()re",
     RegexOptions::Multiline},
    {"ScriptOverridePattern", R"re(\boverride\s+([\p{L}\p{Nl}_$][\w\p{Mc}$\u200C\u200D]*)\s*\()re",
     RegexOptions::Multiline},
    {"JavaOverridePattern",
     R"re(@Override(?=\s*?\n)(?>\s+)(?:public|private|protected|static|\s)*[\p{L}\p{Nl}_][\w\p{Mc}<>,\[\]]*\s+([\p{L}\p{Nl}_][\w\p{Mc}]*)\s*\()re",
     RegexOptions::Multiline},
    {"MarkdownHeadingPattern", R"re(^(#{1,6})\s+([^#\n]+)$)re", RegexOptions::Multiline},
    {"MarkdownCodeBlockPattern", R"re(```(\w*)\n?([\s\S]*?)```)re", RegexOptions::Multiline},
    {"MarkdownFrontmatterPattern", R"re(^---\r?\n([\s\S]*?)\r?\n---)re", RegexOptions::Multiline},
    {"FrontmatterEntryPattern", R"re(^\s*([\p{L}\p{Nl}_][\w\p{Mc}]*)\s*:\s*(.+)$)re",
     RegexOptions::Multiline},
    {"MarkdownWordPattern", R"re(\b\p{L}[\w\p{Mc}-]*\b)re", RegexOptions::Multiline},
    {"MarkdownHeadingPrefixPattern", R"re(^(#{1,6})\s+)re", RegexOptions::None},
    {"MarkdownLinkPattern", R"re(\[([^\]]+)\]\([^\)]+\))re", RegexOptions::Multiline},
    {"MarkdownInlineCodePattern", R"re(`([^`]+)`)re", RegexOptions::Multiline},
    {"MarkdownHeadingMarkerPattern", R"re(^\s{0,3}#{1,6}\s+)re", RegexOptions::Multiline},
    {"MarkdownEmphasisPattern", R"re(\*\*|\*|__|_)re", RegexOptions::Multiline},
    {"AnchorDisallowedCharsPattern", R"re([^a-z0-9-])re", RegexOptions::Multiline},
    {"WhitespaceRunPattern", R"re(\s+)re", RegexOptions::Multiline},
    {"MarkdownFenceLinePattern", R"re(^```.*$)re", RegexOptions::Multiline},
    {"BlankLineRunPattern", R"re((\r?\n){3,})re", RegexOptions::Multiline},
};
static_assert(std::size(kRows) == kCodePatternCount);

// Compiled on first use, never at start-up.
constinit LazyRegex kCompiled[] = {
    LazyRegex(kRows[0].text, kRows[0].options),   LazyRegex(kRows[1].text, kRows[1].options),
    LazyRegex(kRows[2].text, kRows[2].options),   LazyRegex(kRows[3].text, kRows[3].options),
    LazyRegex(kRows[4].text, kRows[4].options),   LazyRegex(kRows[5].text, kRows[5].options),
    LazyRegex(kRows[6].text, kRows[6].options),   LazyRegex(kRows[7].text, kRows[7].options),
    LazyRegex(kRows[8].text, kRows[8].options),   LazyRegex(kRows[9].text, kRows[9].options),
    LazyRegex(kRows[10].text, kRows[10].options), LazyRegex(kRows[11].text, kRows[11].options),
    LazyRegex(kRows[12].text, kRows[12].options), LazyRegex(kRows[13].text, kRows[13].options),
    LazyRegex(kRows[14].text, kRows[14].options), LazyRegex(kRows[15].text, kRows[15].options),
    LazyRegex(kRows[16].text, kRows[16].options), LazyRegex(kRows[17].text, kRows[17].options),
    LazyRegex(kRows[18].text, kRows[18].options), LazyRegex(kRows[19].text, kRows[19].options),
    LazyRegex(kRows[20].text, kRows[20].options), LazyRegex(kRows[21].text, kRows[21].options),
    LazyRegex(kRows[22].text, kRows[22].options), LazyRegex(kRows[23].text, kRows[23].options),
    LazyRegex(kRows[24].text, kRows[24].options), LazyRegex(kRows[25].text, kRows[25].options),
    LazyRegex(kRows[26].text, kRows[26].options), LazyRegex(kRows[27].text, kRows[27].options),
    LazyRegex(kRows[28].text, kRows[28].options), LazyRegex(kRows[29].text, kRows[29].options),
    LazyRegex(kRows[30].text, kRows[30].options), LazyRegex(kRows[31].text, kRows[31].options),
    LazyRegex(kRows[32].text, kRows[32].options), LazyRegex(kRows[33].text, kRows[33].options),
    LazyRegex(kRows[34].text, kRows[34].options), LazyRegex(kRows[35].text, kRows[35].options),
    LazyRegex(kRows[36].text, kRows[36].options), LazyRegex(kRows[37].text, kRows[37].options),
    LazyRegex(kRows[38].text, kRows[38].options), LazyRegex(kRows[39].text, kRows[39].options),
};
static_assert(std::size(kCompiled) == kCodePatternCount);

// Sorted ordinally: the keywords of one first letter stand together.
constexpr std::string_view kKeywords[] = {
    "abstract",   "and",      "as",      "async",     "await",     "base",      "break",
    "case",       "catch",    "class",   "const",     "continue",  "def",       "default",
    "delegate",   "do",       "else",    "enum",      "extends",   "false",     "finally",
    "for",        "foreach",  "from",    "func",      "function",  "if",        "impl",
    "implements", "import",   "in",      "interface", "let",       "namespace", "new",
    "null",       "override", "package", "private",   "protected", "public",    "return",
    "static",     "struct",   "switch",  "this",      "throw",     "trait",     "true",
    "try",        "type",     "using",   "var",       "virtual",   "void",      "while",
    "yield",
};
static_assert(std::size(kKeywords) == 57);
static_assert(std::is_sorted(std::begin(kKeywords), std::end(kKeywords)));

// Reserved words of a language beyond the shared set: as identifier
// references they name nothing an agent could look up, and in Python they
// were one reference row in ten (`not`, `is`, `None`, `raise`, ...).
constexpr std::string_view kPythonReserved[] = {
    "False", "None",   "True",     "assert", "del",  "elif",  "except", "global",
    "is",    "lambda", "nonlocal", "not",    "or",   "pass",  "raise",  "with",
};
static_assert(std::is_sorted(std::begin(kPythonReserved), std::end(kPythonReserved)));

}  // namespace

std::array<CodePattern, kCodePatternCount> AllCodePatterns() {
  std::array<CodePattern, kCodePatternCount> all{};
  for (size_t i = 0; i < kCodePatternCount; ++i) all[i] = static_cast<CodePattern>(i);
  return all;
}

const common::Regex& GetPattern(CodePattern pattern) {
  return kCompiled[static_cast<size_t>(pattern)].Get();
}

std::string_view PatternName(CodePattern pattern) {
  return kRows[static_cast<size_t>(pattern)].name;
}

std::string_view PatternText(CodePattern pattern) {
  return kRows[static_cast<size_t>(pattern)].text;
}

common::RegexWalkEnd VisitPatternMatches(
    CodePattern pattern, const common::RegexSubject& subject,
    const std::function<bool(const common::RegexMatch&)>& visit) {
  if (pattern == CodePattern::kCDeclaration) return VisitCDeclarationMatches(subject.Text(), visit);
  return GetPattern(pattern).VisitMatches(subject, visit);
}

bool IsKeyword(std::string_view word) {
  // Every word of every file asks: only the keywords sharing the first
  // letter are compared, and most words are rejected by that letter alone.
  static constexpr auto kRanges = [] {
    std::array<std::pair<uint8_t, uint8_t>, 26> ranges{};  // [first, end) in kKeywords
    for (size_t i = std::size(kKeywords); i-- > 0;) {
      auto& range = ranges[kKeywords[i][0] - 'a'];
      if (range.first == range.second) range.second = static_cast<uint8_t>(i + 1);
      range.first = static_cast<uint8_t>(i);
    }
    return ranges;
  }();
  if (word.size() < 2 || word[0] < 'a' || word[0] > 'z') return false;
  auto [first, end] = kRanges[word[0] - 'a'];
  for (size_t i = first; i < end; ++i) {
    if (kKeywords[i] == word) return true;
  }
  return false;
}

std::span<const std::string_view> ReservedWords(std::string_view language) {
  if (language == "python") return kPythonReserved;
  return {};
}

bool IsReservedWord(std::span<const std::string_view> reserved, std::string_view word) {
  return std::binary_search(reserved.begin(), reserved.end(), word);
}

bool StartsWithUpperCase(std::string_view word) {
  if (word.empty()) return false;
  if (static_cast<unsigned char>(word[0]) < 0x80) return word[0] >= 'A' && word[0] <= 'Z';
  common::DecodedChar first = common::DecodeUtf8At(word, 0);
  return first.valid && common::ToLowerInvariant(first.code_point) != first.code_point;
}

bool StartsWithLowerCase(std::string_view word) {
  if (word.empty()) return false;
  if (static_cast<unsigned char>(word[0]) < 0x80) return word[0] >= 'a' && word[0] <= 'z';
  common::DecodedChar first = common::DecodeUtf8At(word, 0);
  return first.valid && common::ToUpperInvariant(first.code_point) != first.code_point;
}

std::optional<common::RegexGroup> FirstValueGroup(const common::RegexMatch& match) {
  for (int number = 1; number <= match.LastGroupNumber(); ++number) {
    common::RegexGroup group = match.Group(number);
    if (group.success && !common::IsNullOrWhiteSpace(group.value)) return group;
  }
  return std::nullopt;
}

}  // namespace drov::infrastructure::code_intelligence

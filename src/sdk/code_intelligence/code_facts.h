#ifndef DROV_SDK_CODE_INTELLIGENCE_CODE_FACTS_H_
#define DROV_SDK_CODE_INTELLIGENCE_CODE_FACTS_H_

// The facts a structure provider reports about one file. Every fact's file
// path is the file identity's relative path; ids come from CodeStableId.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "common/shared_string.h"
#include "sdk/code_intelligence/provider_provenance.h"
#include "sdk/code_intelligence/source_span.h"

namespace drov::sdk::code_intelligence {

/// A named declaration.
struct CodeSymbol {
  /// "sym_" and 16 hexadecimal digits.
  std::string id;
  /// Shared by every fact of the file.
  common::SharedString file_path;
  std::string language;
  std::string name;
  /// "class", "interface", "struct", "enum", "type", "function", "method",
  /// "key", "heading", "code-block".
  std::string kind;
  /// No producer sets it; kept for the stored form.
  std::optional<std::string> parent_id;
  SourceSpan span;
  ProviderProvenance provenance;

  friend bool operator==(const CodeSymbol&, const CodeSymbol&) = default;
};

/// A use of a name: an import, a call, an identifier, a type use and the like.
struct CodeReference {
  /// "ref_" and 16 hexadecimal digits.
  std::string id;
  /// Shared by every fact of the file.
  common::SharedString file_path;
  std::string kind;
  /// The referenced name as written.
  std::string target;
  SourceSpan span;
  ProviderProvenance provenance;

  friend bool operator==(const CodeReference&, const CodeReference&) = default;
};

/// A directed relation between two code elements.
struct CodeDependencyEdge {
  /// "edge_" and 16 hexadecimal digits.
  std::string id;
  /// A symbol id, or the file's relative path for edges from the file itself.
  std::string source_id;
  /// A symbol id when the target is a known symbol of the file, else its name.
  std::string target_id;
  /// "imports", "inherits", "implements", "overrides", "calls", "child-of".
  std::string kind;
  std::optional<SourceSpan> source_span;
  std::optional<std::string> target_name;
  /// "local-symbol", "external-name" or "unresolved".
  std::string target_resolution_status = "unresolved";
  ProviderProvenance provenance;

  friend bool operator==(const CodeDependencyEdge&, const CodeDependencyEdge&) = default;
};

/// The code of the diagnostic a file gets when its language has
/// declaration patterns and they found nothing in it.
inline constexpr std::string_view kNoSymbolsDiagnosticCode = "no-symbols";

/// A problem noted while indexing a file.
struct CodeDiagnostic {
  /// "diag_" and 16 hexadecimal digits.
  std::string id;
  /// Shared by every fact of the file.
  common::SharedString file_path;
  std::string severity;
  std::string code;
  std::string message;
  /// Absent for problems of the whole file.
  std::optional<SourceSpan> span;
  ProviderProvenance provenance;

  friend bool operator==(const CodeDiagnostic&, const CodeDiagnostic&) = default;
};

/// A Markdown heading with the text that belongs to it. Lines and offsets are
/// in the units of SourceSpan.
struct MarkdownSection {
  /// "sym_" form.
  std::string id;
  /// Shared by every fact of the file.
  common::SharedString file_path;
  std::string heading_text;
  /// 1 to 6.
  int32_t heading_level = 0;
  /// Texts of the enclosing headings and this one, outermost first, joined
  /// by "/".
  std::string heading_path;
  std::string heading_anchor;
  int32_t start_line = 0;
  /// Line of the end offset.
  int32_t end_line = 0;
  int32_t start_byte = 0;
  /// Where the section ends (exclusive): the next heading of the same or a
  /// higher level, else the end of the text.
  int32_t end_byte = 0;
  std::optional<std::string> text;
  std::optional<std::string> plain_text;
  ProviderProvenance provenance;

  friend bool operator==(const MarkdownSection&, const MarkdownSection&) = default;
};

std::string ToString(const CodeSymbol& value);
std::string ToString(const CodeReference& value);
std::string ToString(const CodeDependencyEdge& value);
std::string ToString(const CodeDiagnostic& value);
std::string ToString(const MarkdownSection& value);
std::ostream& operator<<(std::ostream& out, const CodeSymbol& value);
std::ostream& operator<<(std::ostream& out, const CodeReference& value);
std::ostream& operator<<(std::ostream& out, const CodeDependencyEdge& value);
std::ostream& operator<<(std::ostream& out, const CodeDiagnostic& value);
std::ostream& operator<<(std::ostream& out, const MarkdownSection& value);

}  // namespace drov::sdk::code_intelligence

template <>
struct std::hash<drov::sdk::code_intelligence::CodeSymbol> {
  size_t operator()(const drov::sdk::code_intelligence::CodeSymbol& value) const;
};
template <>
struct std::hash<drov::sdk::code_intelligence::CodeReference> {
  size_t operator()(const drov::sdk::code_intelligence::CodeReference& value) const;
};
template <>
struct std::hash<drov::sdk::code_intelligence::CodeDependencyEdge> {
  size_t operator()(const drov::sdk::code_intelligence::CodeDependencyEdge& value) const;
};
template <>
struct std::hash<drov::sdk::code_intelligence::CodeDiagnostic> {
  size_t operator()(const drov::sdk::code_intelligence::CodeDiagnostic& value) const;
};
template <>
struct std::hash<drov::sdk::code_intelligence::MarkdownSection> {
  size_t operator()(const drov::sdk::code_intelligence::MarkdownSection& value) const;
};

#endif  // DROV_SDK_CODE_INTELLIGENCE_CODE_FACTS_H_

// Text forms and hash codes of the code model. Each type lists its members
// once (VisitMembers); the text form and the hash both walk that list, so
// the two cannot disagree with each other on which members count.

#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <string_view>

#include "common/number_format.h"
#include "common/time_format.h"
#include "sdk/code_intelligence/code_facts.h"
#include "sdk/code_intelligence/code_file_identity.h"
#include "sdk/code_intelligence/code_queries.h"
#include "sdk/code_intelligence/code_structure_document.h"
#include "sdk/code_intelligence/provider_provenance.h"
#include "sdk/code_intelligence/source_span.h"

namespace drov::sdk::code_intelligence {
namespace {

template <typename V>
void VisitMembers(const SourceSpan& v, V& m) {
  m("StartLine", v.start_line);
  m("StartColumn", v.start_column);
  m("EndLine", v.end_line);
  m("EndColumn", v.end_column);
  m("StartByte", v.start_byte);
  m("EndByte", v.end_byte);
}

template <typename V>
void VisitMembers(const ProviderProvenance& v, V& m) {
  m("ProviderId", v.provider_id);
  m("ProviderVersion", v.provider_version);
  m("QueryVersion", v.query_version);
  m("FactKind", v.fact_kind);
  m("Confidence", v.confidence);
}

template <typename V>
void VisitMembers(const CodeFileIdentity& v, V& m) {
  m("ProjectRoot", v.project_root);
  m("Path", v.path);
  m("RelativePath", v.relative_path);
  m("Language", v.language);
  m("ContentHash", v.content_hash);
  m("SizeBytes", v.size_bytes);
  m("IndexedAt", v.indexed_at);
  m("GitBlobOid", v.git_blob_oid);
  m("MTimeMs", v.mtime_ms);
}

template <typename V>
void VisitMembers(const FileIndexState& v, V& m) {
  m("AbsolutePath", v.absolute_path);
  m("GitBlobOid", v.git_blob_oid);
  m("MTimeMs", v.mtime_ms);
  m("SizeBytes", v.size_bytes);
}

template <typename V>
void VisitMembers(const CodeSymbol& v, V& m) {
  m("Id", v.id);
  m("FilePath", v.file_path);
  m("Language", v.language);
  m("Name", v.name);
  m("Kind", v.kind);
  m("ParentId", v.parent_id);
  m("Span", v.span);
  m("Provenance", v.provenance);
}

template <typename V>
void VisitMembers(const CodeReference& v, V& m) {
  m("Id", v.id);
  m("FilePath", v.file_path);
  m("Kind", v.kind);
  m("Target", v.target);
  m("Span", v.span);
  m("Provenance", v.provenance);
}

template <typename V>
void VisitMembers(const CodeDependencyEdge& v, V& m) {
  m("Id", v.id);
  m("SourceId", v.source_id);
  m("TargetId", v.target_id);
  m("Kind", v.kind);
  m("SourceSpan", v.source_span);
  m("TargetName", v.target_name);
  m("TargetResolutionStatus", v.target_resolution_status);
  m("Provenance", v.provenance);
}

template <typename V>
void VisitMembers(const CodeDiagnostic& v, V& m) {
  m("Id", v.id);
  m("FilePath", v.file_path);
  m("Severity", v.severity);
  m("Code", v.code);
  m("Message", v.message);
  m("Span", v.span);
  m("Provenance", v.provenance);
}

template <typename V>
void VisitMembers(const MarkdownSection& v, V& m) {
  m("Id", v.id);
  m("FilePath", v.file_path);
  m("HeadingText", v.heading_text);
  m("HeadingLevel", v.heading_level);
  m("HeadingPath", v.heading_path);
  m("HeadingAnchor", v.heading_anchor);
  m("StartLine", v.start_line);
  m("EndLine", v.end_line);
  m("StartByte", v.start_byte);
  m("EndByte", v.end_byte);
  m("Text", v.text);
  m("PlainText", v.plain_text);
  m("Provenance", v.provenance);
}

template <typename V>
void VisitMembers(const CodeStructureDocument& v, V& m) {
  m("File", v.file);
  m("Provenance", v.provenance);
  m("Symbols", v.symbols);
  m("References", v.references);
  m("DependencyEdges", v.dependency_edges);
  m("Diagnostics", v.diagnostics);
  m("Sections", v.sections);
  m("FrontmatterYaml", v.frontmatter_yaml);
  m("PlainText", v.plain_text);
}

template <typename V>
void VisitMembers(const CodeProviderHealth& v, V& m) {
  m("ProviderId", v.provider_id);
  m("Status", v.status);
  m("Message", v.message);
  m("CheckedAt", v.checked_at);
}

template <typename V>
void VisitMembers(const SkippedFile& v, V& m) {
  m("Path", v.path);
  m("Reason", v.reason);
}

template <typename V>
void VisitMembers(const CodeIndexResult& v, V& m) {
  m("FilesIndexed", v.files_indexed);
  m("FilesSkipped", v.files_skipped);
  m("FilesUnchanged", v.files_unchanged);
  m("FilesDeleted", v.files_deleted);
  m("SymbolCount", v.symbol_count);
  m("ReferenceCount", v.reference_count);
  m("EdgeCount", v.edge_count);
  m("DiagnosticCount", v.diagnostic_count);
  m("ProviderHealth", v.provider_health);
  m("FilesWithoutSymbols", v.files_without_symbols);
  m("Warnings", v.warnings);
  m("FilesUnsupported", v.files_unsupported);
  m("SkippedFiles", v.skipped_files);
}

template <typename V>
void VisitMembers(const CodeSymbolQuery& v, V& m) {
  m("Query", v.query);
  m("Path", v.path);
  m("Kind", v.kind);
}

template <typename V>
void VisitMembers(const CodeGraphQuery& v, V& m) {
  m("SymbolId", v.symbol_id);
  m("Path", v.path);
  m("Depth", v.depth);
  m("EdgeKind", v.edge_kind);
  m("From", v.from);
  m("To", v.to);
  m("References", v.references);
  m("Callers", v.callers);
  m("Callees", v.callees);
}

template <typename V>
void VisitMembers(const CodeGraphResult& v, V& m) {
  m("Symbols", v.symbols);
  m("Edges", v.edges);
  m("References", v.references);
}

// "Type { Member = value, ... }", absent members with an empty value.
class TextForm {
 public:
  explicit TextForm(std::string_view type) : out_(type) { out_ += " {"; }

  template <typename T>
  void operator()(std::string_view name, const T& value) {
    out_ += first_ ? " " : ", ";
    first_ = false;
    out_ += name;
    out_ += " = ";
    Append(value);
  }

  std::string Finish() && { return std::move(out_) + (first_ ? "}" : " }"); }

 private:
  void Append(const std::string& value) { out_ += value; }
  void Append(const common::SharedString& value) { out_ += value.str(); }
  void Append(int32_t value) { out_ += common::FormatInt(value); }
  void Append(int64_t value) { out_ += common::FormatInt(value); }
  void Append(double value) { out_ += common::FormatDouble(value); }
  void Append(const common::DateTimeOffset& value) { out_ += common::FormatIso8601Round(value); }
  template <typename T>
  void Append(const std::optional<T>& value) {
    if (value) Append(*value);
  }
  template <typename T>
  void Append(const ImmutableList<T>& list) {
    out_ += '[';
    for (size_t i = 0; i < list.size(); ++i) {
      if (i > 0) out_ += ", ";
      if constexpr (std::is_same_v<T, std::string>) {
        out_ += list[i];
      } else {
        out_ += ToString(list[i]);
      }
    }
    out_ += ']';
  }
  template <typename T>
  void Append(const T& nested) {
    out_ += ToString(nested);
  }

  std::string out_;
  bool first_ = true;
};

// Hash agreeing with the equality of the model: lists by identity, times by
// instant, every NaN alike.
class HashForm {
 public:
  template <typename T>
  void operator()(std::string_view, const T& value) {
    Mix(Of(value));
  }

  size_t Finish() const { return hash_; }

 private:
  void Mix(size_t h) { hash_ ^= h + 0x9e3779b97f4a7c15ULL + (hash_ << 6) + (hash_ >> 2); }

  static size_t Of(const std::string& value) { return std::hash<std::string>()(value); }
  static size_t Of(const common::SharedString& value) { return Of(value.str()); }
  static size_t Of(int32_t value) { return std::hash<int32_t>()(value); }
  static size_t Of(int64_t value) { return std::hash<int64_t>()(value); }
  static size_t Of(double value) {
    if (std::isnan(value)) return 0x7ff8;
    return std::hash<double>()(value == 0 ? 0.0 : value);
  }
  static size_t Of(const common::DateTimeOffset& value) {
    return std::hash<int64_t>()(value.utc.time_since_epoch().count());
  }
  template <typename T>
  static size_t Of(const std::optional<T>& value) {
    return value ? Of(*value) + 1 : 0;
  }
  template <typename T>
  static size_t Of(const ImmutableList<T>& list) {
    return std::hash<const void*>()(list.Identity());
  }
  template <typename T>
  static size_t Of(const T& nested) {
    return std::hash<T>()(nested);
  }

  size_t hash_ = 0;
};

template <typename T>
std::string TextOf(std::string_view type, const T& value) {
  TextForm form(type);
  VisitMembers(value, form);
  return std::move(form).Finish();
}

template <typename T>
size_t HashOf(const T& value) {
  HashForm form;
  VisitMembers(value, form);
  return form.Finish();
}

}  // namespace

std::string ToString(const SourceSpan& value) { return TextOf("SourceSpan", value); }
std::string ToString(const ProviderProvenance& value) {
  return TextOf("ProviderProvenance", value);
}
std::string ToString(const CodeFileIdentity& value) { return TextOf("CodeFileIdentity", value); }
std::string ToString(const FileIndexState& value) { return TextOf("FileIndexState", value); }
std::string ToString(const CodeSymbol& value) { return TextOf("CodeSymbol", value); }
std::string ToString(const CodeReference& value) { return TextOf("CodeReference", value); }
std::string ToString(const CodeDependencyEdge& value) {
  return TextOf("CodeDependencyEdge", value);
}
std::string ToString(const CodeDiagnostic& value) { return TextOf("CodeDiagnostic", value); }
std::string ToString(const MarkdownSection& value) { return TextOf("MarkdownSection", value); }
std::string ToString(const CodeStructureDocument& value) {
  return TextOf("CodeStructureDocument", value);
}
std::string ToString(const CodeProviderHealth& value) {
  return TextOf("CodeProviderHealth", value);
}
std::string ToString(const SkippedFile& value) { return TextOf("SkippedFile", value); }
std::string ToString(const CodeIndexResult& value) { return TextOf("CodeIndexResult", value); }
std::string ToString(const CodeSymbolQuery& value) { return TextOf("CodeSymbolQuery", value); }
std::string ToString(const CodeGraphQuery& value) { return TextOf("CodeGraphQuery", value); }
std::string ToString(const CodeGraphResult& value) { return TextOf("CodeGraphResult", value); }

std::ostream& operator<<(std::ostream& out, const SourceSpan& value) {
  return out << ToString(value);
}
std::ostream& operator<<(std::ostream& out, const ProviderProvenance& value) {
  return out << ToString(value);
}
std::ostream& operator<<(std::ostream& out, const CodeFileIdentity& value) {
  return out << ToString(value);
}
std::ostream& operator<<(std::ostream& out, const FileIndexState& value) {
  return out << ToString(value);
}
std::ostream& operator<<(std::ostream& out, const CodeSymbol& value) {
  return out << ToString(value);
}
std::ostream& operator<<(std::ostream& out, const CodeReference& value) {
  return out << ToString(value);
}
std::ostream& operator<<(std::ostream& out, const CodeDependencyEdge& value) {
  return out << ToString(value);
}
std::ostream& operator<<(std::ostream& out, const CodeDiagnostic& value) {
  return out << ToString(value);
}
std::ostream& operator<<(std::ostream& out, const MarkdownSection& value) {
  return out << ToString(value);
}
std::ostream& operator<<(std::ostream& out, const CodeStructureDocument& value) {
  return out << ToString(value);
}
std::ostream& operator<<(std::ostream& out, const CodeProviderHealth& value) {
  return out << ToString(value);
}
std::ostream& operator<<(std::ostream& out, const SkippedFile& value) {
  return out << ToString(value);
}
std::ostream& operator<<(std::ostream& out, const CodeIndexResult& value) {
  return out << ToString(value);
}
std::ostream& operator<<(std::ostream& out, const CodeSymbolQuery& value) {
  return out << ToString(value);
}
std::ostream& operator<<(std::ostream& out, const CodeGraphQuery& value) {
  return out << ToString(value);
}
std::ostream& operator<<(std::ostream& out, const CodeGraphResult& value) {
  return out << ToString(value);
}

}  // namespace drov::sdk::code_intelligence

namespace ci = drov::sdk::code_intelligence;

size_t std::hash<ci::SourceSpan>::operator()(const ci::SourceSpan& value) const {
  return ci::HashOf(value);
}
size_t std::hash<ci::ProviderProvenance>::operator()(const ci::ProviderProvenance& value) const {
  return ci::HashOf(value);
}
size_t std::hash<ci::CodeFileIdentity>::operator()(const ci::CodeFileIdentity& value) const {
  return ci::HashOf(value);
}
size_t std::hash<ci::FileIndexState>::operator()(const ci::FileIndexState& value) const {
  return ci::HashOf(value);
}
size_t std::hash<ci::CodeSymbol>::operator()(const ci::CodeSymbol& value) const {
  return ci::HashOf(value);
}
size_t std::hash<ci::CodeReference>::operator()(const ci::CodeReference& value) const {
  return ci::HashOf(value);
}
size_t std::hash<ci::CodeDependencyEdge>::operator()(const ci::CodeDependencyEdge& value) const {
  return ci::HashOf(value);
}
size_t std::hash<ci::CodeDiagnostic>::operator()(const ci::CodeDiagnostic& value) const {
  return ci::HashOf(value);
}
size_t std::hash<ci::MarkdownSection>::operator()(const ci::MarkdownSection& value) const {
  return ci::HashOf(value);
}
size_t std::hash<ci::CodeStructureDocument>::operator()(
    const ci::CodeStructureDocument& value) const {
  return ci::HashOf(value);
}
size_t std::hash<ci::CodeProviderHealth>::operator()(const ci::CodeProviderHealth& value) const {
  return ci::HashOf(value);
}
size_t std::hash<ci::SkippedFile>::operator()(const ci::SkippedFile& value) const {
  return ci::HashOf(value);
}
size_t std::hash<ci::CodeIndexResult>::operator()(const ci::CodeIndexResult& value) const {
  return ci::HashOf(value);
}
size_t std::hash<ci::CodeSymbolQuery>::operator()(const ci::CodeSymbolQuery& value) const {
  return ci::HashOf(value);
}
size_t std::hash<ci::CodeGraphQuery>::operator()(const ci::CodeGraphQuery& value) const {
  return ci::HashOf(value);
}
size_t std::hash<ci::CodeGraphResult>::operator()(const ci::CodeGraphResult& value) const {
  return ci::HashOf(value);
}

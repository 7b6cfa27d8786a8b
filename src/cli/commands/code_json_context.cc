#include "cli/commands/code_json_context.h"

#include "common/json_writer.h"
#include "common/time_format.h"

namespace drov::cli::commands {

using common::JsonWriter;
using namespace sdk::code_intelligence;

namespace {

void Write(JsonWriter& w, const SourceSpan& span) {
  w.BeginObject()
      .Member("startLine", span.start_line)
      .Member("startColumn", span.start_column)
      .Member("endLine", span.end_line)
      .Member("endColumn", span.end_column)
      .Member("startByte", span.start_byte)
      .Member("endByte", span.end_byte)
      .EndObject();
}

void Write(JsonWriter& w, const std::optional<SourceSpan>& span) {
  if (span) {
    Write(w, *span);
  } else {
    w.Null();
  }
}

void Write(JsonWriter& w, const ProviderProvenance& provenance) {
  w.BeginObject()
      .Member("providerId", provenance.provider_id.str())
      .Member("providerVersion", provenance.provider_version.str())
      .Member("queryVersion", provenance.query_version.str())
      .Member("factKind", provenance.fact_kind.str())
      .Member("confidence", provenance.confidence)
      .EndObject();
}

void Write(JsonWriter& w, const CodeSymbol& symbol) {
  w.BeginObject()
      .Member("id", symbol.id)
      .Member("filePath", symbol.file_path.str())
      .Member("language", symbol.language)
      .Member("name", symbol.name)
      .Member("kind", symbol.kind)
      .Member("parentId", symbol.parent_id)
      .Key("span");
  Write(w, symbol.span);
  w.Key("provenance");
  Write(w, symbol.provenance);
  w.EndObject();
}

void Write(JsonWriter& w, const CodeReference& reference) {
  w.BeginObject()
      .Member("id", reference.id)
      .Member("filePath", reference.file_path.str())
      .Member("kind", reference.kind)
      .Member("target", reference.target)
      .Key("span");
  Write(w, reference.span);
  w.Key("provenance");
  Write(w, reference.provenance);
  w.EndObject();
}

void Write(JsonWriter& w, const CodeDependencyEdge& edge) {
  w.BeginObject()
      .Member("id", edge.id)
      .Member("sourceId", edge.source_id)
      .Member("targetId", edge.target_id)
      .Member("kind", edge.kind)
      .Key("sourceSpan");
  Write(w, edge.source_span);
  w.Member("targetName", edge.target_name).Member("targetResolutionStatus", edge.target_resolution_status);
  w.Key("provenance");
  Write(w, edge.provenance);
  w.EndObject();
}

void Write(JsonWriter& w, const CodeDiagnostic& diagnostic) {
  w.BeginObject()
      .Member("id", diagnostic.id)
      .Member("filePath", diagnostic.file_path.str())
      .Member("severity", diagnostic.severity)
      .Member("code", diagnostic.code)
      .Member("message", diagnostic.message)
      .Key("span");
  Write(w, diagnostic.span);
  w.Key("provenance");
  Write(w, diagnostic.provenance);
  w.EndObject();
}

void Write(JsonWriter& w, const MarkdownSection& section) {
  w.BeginObject()
      .Member("id", section.id)
      .Member("filePath", section.file_path.str())
      .Member("headingText", section.heading_text)
      .Member("headingLevel", section.heading_level)
      .Member("headingPath", section.heading_path)
      .Member("headingAnchor", section.heading_anchor)
      .Member("startLine", section.start_line)
      .Member("endLine", section.end_line)
      .Member("startByte", section.start_byte)
      .Member("endByte", section.end_byte)
      .Member("text", section.text)
      .Member("plainText", section.plain_text)
      .Key("provenance");
  Write(w, section.provenance);
  w.EndObject();
}

void Write(JsonWriter& w, const CodeProviderHealth& health) {
  w.BeginObject()
      .Member("providerId", health.provider_id)
      .Member("status", health.status)
      .Member("message", health.message)
      // Times are written as formatted: the default safe escaping would
      // turn the offset's "+" into \u002B.
      .Key("checkedAt")
      .Raw("\"" + common::FormatIso8601(health.checked_at) + "\"")
      .EndObject();
}

template <typename List>
void WriteList(JsonWriter& w, const List& items) {
  w.BeginArray();
  for (const auto& item : items) Write(w, item);
  w.EndArray();
}

template <typename T>
void WriteList(JsonWriter& w, const std::optional<std::vector<T>>& items) {
  if (items) {
    WriteList(w, *items);
  } else {
    w.Null();
  }
}

}  // namespace

std::string CodeJsonContext::Serialize(const CodeIndexResult& value) {
  JsonWriter w;
  w.BeginObject()
      .Member("filesIndexed", value.files_indexed)
      .Member("filesSkipped", value.files_skipped)
      .Member("filesDeleted", value.files_deleted)
      .Member("symbolCount", value.symbol_count)
      .Member("referenceCount", value.reference_count)
      .Member("edgeCount", value.edge_count)
      .Member("diagnosticCount", value.diagnostic_count)
      .Key("providerHealth");
  WriteList(w, value.provider_health);
  w.Member("filesWithoutSymbols", value.files_without_symbols).Key("warnings").BeginArray();
  for (const std::string& warning : value.warnings) w.String(warning);
  w.EndArray().Member("filesUnsupported", value.files_unsupported).Key("skippedFiles").BeginArray();
  for (const SkippedFile& file : value.skipped_files) {
    w.BeginObject().Member("path", file.path).Member("reason", file.reason).EndObject();
  }
  w.EndArray().EndObject();
  return std::move(w).Take();
}

namespace {

/// A count: the total of a cut answer when counted, else null; the rows
/// themselves when the answer is whole.
void WriteTotal(JsonWriter& w, const AnswerCut& cut, size_t rows) {
  if (!cut.truncated) {
    w.Int(static_cast<int64_t>(rows));
  } else if (cut.total) {
    w.Int(*cut.total);
  } else {
    w.Null();
  }
}

/// A list as an array, or, cut, as an object that says so.
template <typename T>
std::string SerializeList(const std::vector<T>& value, std::string_view name,
                          const AnswerCut& cut) {
  JsonWriter w;
  if (!cut.truncated) {
    WriteList(w, value);
    return std::move(w).Take();
  }
  w.BeginObject().Key(name);
  WriteList(w, value);
  w.Member("truncated", true).Key("total");
  WriteTotal(w, cut, value.size());
  w.EndObject();
  return std::move(w).Take();
}

}  // namespace

std::string CodeJsonContext::Serialize(const std::vector<CodeSymbol>& value, const AnswerCut& cut) {
  return SerializeList(value, "symbols", cut);
}

std::string CodeJsonContext::Serialize(const CodeGraphResult& value, const AnswerCut& edges,
                                       const AnswerCut& references) {
  JsonWriter w;
  w.BeginObject().Key("symbols");
  WriteList(w, value.symbols);
  w.Key("edges");
  WriteList(w, value.edges);
  w.Key("references");
  WriteList(w, value.references);
  w.Member("truncated", edges.truncated || references.truncated).Key("totalEdges");
  WriteTotal(w, edges, value.edges.size());
  w.Key("totalReferences");
  WriteTotal(w, references, value.references.size());
  w.EndObject();
  return std::move(w).Take();
}

std::string CodeJsonContext::Serialize(const std::vector<CodeDiagnostic>& value,
                                       const AnswerCut& cut) {
  return SerializeList(value, "diagnostics", cut);
}

std::string CodeJsonContext::Serialize(const MarkdownQueryJsonResult& value) {
  JsonWriter w;
  w.BeginObject().Member("filePath", value.file_path).Member("frontmatter", value.frontmatter).Key("toc");
  WriteList(w, value.toc);
  w.Member("section", value.section).Key("sections");
  WriteList(w, value.sections);
  w.Key("sectionMatched");
  if (value.section_matched) {
    w.Bool(*value.section_matched);
  } else {
    w.Null();
  }
  w.EndObject();
  return std::move(w).Take();
}

}  // namespace drov::cli::commands

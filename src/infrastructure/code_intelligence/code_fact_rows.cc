#include "infrastructure/code_intelligence/code_fact_rows.h"

#include <optional>

#include "application/services/code_stable_id.h"
#include "common/text.h"
#include "infrastructure/code_intelligence/code_index_rows.h"

namespace drov::infrastructure::code_intelligence {

using application::services::CodeStableId;
using sdk::code_intelligence::CodeDependencyEdge;
using sdk::code_intelligence::CodeReference;
using sdk::code_intelligence::ProviderProvenance;
using sdk::code_intelligence::SourceSpan;
using storage::sqlite::Connection;
using storage::sqlite::Statement;

namespace {

constexpr std::string_view kInsertReference =
    "INSERT OR REPLACE INTO code_references\r\n"
    "    (file_id, start_byte, class_id, target, start_line, start_column,\r\n"
    "     end_line, end_column, end_byte, id)\r\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";

constexpr std::string_view kInsertReferenceClass =
    "INSERT OR IGNORE INTO code_reference_classes\r\n"
    "    (kind, provider_id, provider_version, query_version, fact_kind, confidence)\r\n"
    "VALUES (?1, ?3, ?4, ?5, ?6, ?7)";

constexpr std::string_view kSelectReferenceClass =
    "SELECT id FROM code_reference_classes\r\n"
    "WHERE kind = ?1 AND provider_id = ?3 AND provider_version = ?4 AND query_version = ?5\r\n"
    "  AND fact_kind = ?6 AND confidence = ?7";

constexpr std::string_view kInsertEdge =
    "INSERT OR REPLACE INTO code_dependency_edges\r\n"
    "    (source_id, class_id, target_id, start_byte, start_line, start_column,\r\n"
    "     end_line, end_column, end_byte, target_name, id)\r\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";

constexpr std::string_view kInsertEdgeClass =
    "INSERT OR IGNORE INTO code_edge_classes\r\n"
    "    (kind, resolution_status, provider_id, provider_version, query_version, fact_kind,\r\n"
    "     confidence)\r\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

constexpr std::string_view kSelectEdgeClass =
    "SELECT id FROM code_edge_classes\r\n"
    "WHERE kind = ?1 AND resolution_status = ?2 AND provider_id = ?3 AND provider_version = ?4\r\n"
    "  AND query_version = ?5 AND fact_kind = ?6 AND confidence = ?7";

/// The id the extractor gives a reference (type-usage and identifier
/// references hash the same kind: a name is one fact whatever its case).
std::string ReferenceRuleId(std::string_view relative_path, std::string_view kind,
                            std::string_view target, int32_t start) {
  return CodeStableId::ForReference(relative_path, kind == "type-usage" ? "identifier" : kind,
                                    target, start);
}

int32_t Utf16Length(std::string_view text) { return static_cast<int32_t>(common::Utf16Length(text)); }

/// Whether the span is `name`'s extent on the line the span starts on.
bool SpanIsTheName(const SourceSpan& span, std::string_view name) {
  int32_t length = Utf16Length(name);
  return span.end_line == span.start_line && span.end_column == span.start_column + length &&
         span.end_byte == span.start_byte + length;
}

/// Binds the end of a span to ?index, ?index + 1 and ?index + 2: NULL where
/// it is `name`'s extent.
void BindSpanEnd(Statement& statement, int index, const SourceSpan& span, std::string_view name) {
  if (SpanIsTheName(span, name)) {
    statement.BindNullAt(index).BindNullAt(index + 1).BindNullAt(index + 2);
  } else {
    statement.BindAt(index, static_cast<int64_t>(span.end_line))
        .BindAt(index + 1, static_cast<int64_t>(span.end_column))
        .BindAt(index + 2, static_cast<int64_t>(span.end_byte));
  }
}

/// The end of a span read from columns `end` (end line), `end` + 1 (end
/// column) and `end_byte`: `name`'s extent where they are NULL.
void ReadSpanEnd(const Statement& row, int end, int end_byte, std::string_view name,
                 SourceSpan& span) {
  if (row.IsNull(end)) {
    int32_t length = Utf16Length(name);
    span.end_line = span.start_line;
    span.end_column = span.start_column + length;
    span.end_byte = span.start_byte + length;
  } else {
    span.end_line = static_cast<int32_t>(row.Int64(end));
    span.end_column = static_cast<int32_t>(row.Int64(end + 1));
    span.end_byte = static_cast<int32_t>(row.Int64(end_byte));
  }
}

}  // namespace

FactClasses::FactClasses(Connection& connection, std::string_view insert_sql,
                         std::string_view select_sql)
    : insert_(connection.Prepare(insert_sql)), select_(connection.Prepare(select_sql)) {}

int64_t FactClasses::Id(std::string_view kind, std::string_view status,
                        const ProviderProvenance& provenance) {
  for (const Known& known : known_) {
    if (known.kind == kind && known.status == status && known.provenance == provenance) return known.id;
  }
  for (Statement* statement : {&insert_, &select_}) {
    RowBinder(*statement).Add(kind).Add(status).Add(provenance);
  }
  insert_.Run();
  int64_t id = select_.ScalarInt64();
  known_.push_back({std::string(kind), std::string(status), provenance, id});
  return id;
}

ReferenceRowWriter::ReferenceRowWriter(Connection& connection)
    : insert_(connection.Prepare(kInsertReference)),
      classes_(connection, kInsertReferenceClass, kSelectReferenceClass) {}

void ReferenceRowWriter::Write(int64_t file_id, std::string_view relative_path,
                               const ProjectKeys& keys, const CodeReference& reference) {
  const SourceSpan& span = reference.span;
  insert_.BindAt(1, file_id)
      .BindAt(2, static_cast<int64_t>(span.start_byte))
      .BindAt(3, classes_.Id(reference.kind, {}, reference.provenance))
      .BindAt(4, reference.target)
      .BindAt(5, static_cast<int64_t>(span.start_line))
      .BindAt(6, static_cast<int64_t>(span.start_column));
  BindSpanEnd(insert_, 7, span, reference.target);
  if (reference.id ==
      ReferenceRuleId(relative_path, reference.kind, reference.target, span.start_byte)) {
    insert_.BindNullAt(10);
  } else {
    insert_.BindAt(10, keys.Key(reference.id));
  }
  insert_.Run();
}

EdgeRowWriter::EdgeRowWriter(Connection& connection)
    : insert_(connection.Prepare(kInsertEdge)),
      classes_(connection, kInsertEdgeClass, kSelectEdgeClass) {}

void EdgeRowWriter::Write(const ProjectKeys& keys, const CodeDependencyEdge& edge) {
  const std::optional<SourceSpan>& span = edge.source_span;
  insert_.BindAt(1, keys.Key(edge.source_id))
      .BindAt(2, classes_.Id(edge.kind, edge.target_resolution_status, edge.provenance))
      .BindAt(3, keys.Key(edge.target_id))
      .BindAt(4, span ? static_cast<int64_t>(span->start_byte) : int64_t{-1})
      .BindAt(10, edge.target_name);
  if (span) {
    insert_.BindAt(5, static_cast<int64_t>(span->start_line))
        .BindAt(6, static_cast<int64_t>(span->start_column));
    BindSpanEnd(insert_, 7, *span, edge.target_name.value_or(std::string()));
  } else {
    for (int index = 5; index <= 9; ++index) insert_.BindNullAt(index);
  }
  bool rule_id = span && edge.id == CodeStableId::ForEdge(edge.source_id, edge.target_id,
                                                          edge.kind, span->start_byte);
  if (rule_id) {
    insert_.BindNullAt(11);
  } else {
    insert_.BindAt(11, keys.Key(edge.id));
  }
  insert_.Run();
}

CodeReference ReadReferenceRow(const Statement& row, const ProjectKeys& keys) {
  CodeReference reference;
  std::optional<std::string> id = row.OptionalText(0);
  reference.file_path = keys.Value(row.Text(1));
  reference.kind = row.Text(2);
  reference.target = row.Text(3);
  SourceSpan& span = reference.span;
  span.start_line = static_cast<int32_t>(row.Int64(4));
  span.start_column = static_cast<int32_t>(row.Int64(5));
  span.start_byte = static_cast<int32_t>(row.Int64(8));
  ReadSpanEnd(row, 6, 9, reference.target, span);
  reference.id = id ? keys.Value(*id)
                    : ReferenceRuleId(reference.file_path.str(), reference.kind, reference.target,
                                      span.start_byte);
  reference.provenance = RowReader(row, 10).Provenance();
  return reference;
}

CodeDependencyEdge ReadEdgeRow(const Statement& row, const ProjectKeys& keys) {
  CodeDependencyEdge edge;
  std::optional<std::string> id = row.OptionalText(0);
  edge.source_id = keys.Value(row.Text(1));
  edge.target_id = keys.Value(row.Text(2));
  edge.kind = row.Text(3);
  edge.target_name = row.OptionalText(4);
  edge.target_resolution_status = row.Text(5);
  if (!row.IsNull(6)) {
    SourceSpan span;
    span.start_line = static_cast<int32_t>(row.Int64(6));
    span.start_column = static_cast<int32_t>(row.Int64(7));
    span.start_byte = static_cast<int32_t>(row.Int64(10));
    ReadSpanEnd(row, 8, 11, edge.target_name.value_or(std::string()), span);
    edge.source_span = span;
  }
  // Only an edge with a span is stored without its id.
  edge.id = id ? keys.Value(*id)
               : CodeStableId::ForEdge(edge.source_id, edge.target_id, edge.kind,
                                       edge.source_span ? edge.source_span->start_byte : -1);
  edge.provenance = RowReader(row, 12).Provenance();
  return edge;
}

}  // namespace drov::infrastructure::code_intelligence

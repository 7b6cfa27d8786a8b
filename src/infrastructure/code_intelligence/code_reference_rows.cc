/*
 * Saves code references as compact rows and rebuilds them on reading. Write looks up or creates
 * the shared class row, then binds NULL for the span's end and for the id wherever a reader can
 * work them out. ReadReferenceRow fills those gaps with the same arithmetic and the same RuleId,
 * so the two sides must change together: a rule altered on one side alone would give stored rows
 * other spans or ids.
 */
#include "infrastructure/code_intelligence/code_reference_rows.h"

#include <utility>

#include "application/services/code_stable_id.h"
#include "common/text.h"

namespace drov::infrastructure::code_intelligence {

using application::services::CodeStableId;
using sdk::code_intelligence::CodeReference;
using sdk::code_intelligence::SourceSpan;
using storage::sqlite::Connection;
using storage::sqlite::Statement;

namespace {

constexpr std::string_view kInsertReference =
    "INSERT OR REPLACE INTO code_references\r\n"
    "    (file_id, start_byte, class_id, target, start_line, start_column,\r\n"
    "     end_line, end_column, end_byte, id)\r\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";

// A class row that already exists makes this a no-op instead of an error, so it can run without a
// lookup first. It takes its six parameters in the same order as kSelectClass, which lets one loop
// bind both.
constexpr std::string_view kInsertClass =
    "INSERT OR IGNORE INTO code_reference_classes\r\n"
    "    (kind, provider_id, provider_version, query_version, fact_kind, confidence)\r\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

constexpr std::string_view kSelectClass =
    "SELECT id FROM code_reference_classes\r\n"
    "WHERE kind = ?1 AND provider_id = ?2 AND provider_version = ?3 AND query_version = ?4\r\n"
    "  AND fact_kind = ?5 AND confidence = ?6";

/// The id the extractor gives a reference (type-usage and identifier
/// references hash the same kind: a name is one fact whatever its case).
std::string RuleId(std::string_view relative_path, std::string_view kind, std::string_view target,
                   int32_t start) {
  return CodeStableId::ForReference(relative_path, kind == "type-usage" ? "identifier" : kind,
                                    target, start);
}

int32_t Utf16Length(std::string_view text) { return static_cast<int32_t>(common::Utf16Length(text)); }

/// Whether the span is the target's extent on the line the span starts on.
bool SpanIsTheTargets(const SourceSpan& span, std::string_view target) {
  // The span's byte fields are measured here in UTF-16 units, not UTF-8 bytes: `größe` counts 5,
  // though it takes 7 bytes in UTF-8.
  int32_t length = Utf16Length(target);
  // All three ends must agree. The target `run` at column 4, offset 120 passes only with end
  // column 7 and end offset 123 on the same line.
  return span.end_line == span.start_line && span.end_column == span.start_column + length &&
         span.end_byte == span.start_byte + length;
}

}  // namespace

ReferenceRowWriter::ReferenceRowWriter(Connection& connection)
    : insert_(connection.Prepare(kInsertReference)),
      insert_class_(connection.Prepare(kInsertClass)),
      select_class_(connection.Prepare(kSelectClass)) {}

int64_t ReferenceRowWriter::ClassId(const CodeReference& reference) {
  for (const KnownClass& known : classes_) {
    if (known.kind == reference.kind && known.provenance == reference.provenance) return known.id;
  }
  const auto& provenance = reference.provenance;
  for (Statement* statement : {&insert_class_, &select_class_}) {
    statement->BindAt(1, reference.kind)
        .BindAt(2, provenance.provider_id.str())
        .BindAt(3, provenance.provider_version.str())
        .BindAt(4, provenance.query_version.str())
        .BindAt(5, provenance.fact_kind.str())
        .BindAt(6, provenance.confidence);
  }
  // The insert must come before the select: whether it adds the row or is ignored, the select then
  // finds exactly these six values.
  insert_class_.Run();
  int64_t id = select_class_.ScalarInt64();
  // The id is remembered for the writer's whole life, so a writer must not be used after a
  // rollback that removed its class rows.
  classes_.push_back({reference.kind, provenance, id});
  return id;
}

void ReferenceRowWriter::Write(int64_t file_id, std::string_view relative_path,
                               const ProjectKeys& keys, const CodeReference& reference) {
  const SourceSpan& span = reference.span;
  insert_.BindAt(1, file_id)
      .BindAt(2, static_cast<int64_t>(span.start_byte))
      .BindAt(3, ClassId(reference))
      .BindAt(4, reference.target)
      .BindAt(5, static_cast<int64_t>(span.start_line))
      .BindAt(6, static_cast<int64_t>(span.start_column));
  // The three end columns are NULL together or set together, because the reader tests only
  // end_line. NULL is bound explicitly since SQLite keeps a parameter's earlier value until it is
  // bound again.
  if (SpanIsTheTargets(span, reference.target)) {
    insert_.BindNullAt(7).BindNullAt(8).BindNullAt(9);
  } else {
    insert_.BindAt(7, static_cast<int64_t>(span.end_line))
        .BindAt(8, static_cast<int64_t>(span.end_column))
        .BindAt(9, static_cast<int64_t>(span.end_byte));
  }
  // The reader hashes the path of the file's row, so `relative_path` must be that same path or a
  // dropped id would come back different.
  if (reference.id == RuleId(relative_path, reference.kind, reference.target, span.start_byte)) {
    insert_.BindNullAt(10);
  } else {
    insert_.BindAt(10, keys.Key(reference.id));
  }
  insert_.Run();
}

CodeReference ReadReferenceRow(const Statement& row, const ProjectKeys& keys) {
  CodeReference reference;
  // Column numbers follow the select list of kSelectReferenceRows, where start_byte is 8 and
  // end_byte is 9, after the line and column fields.
  std::optional<std::string> id = row.OptionalText(0);
  reference.file_path = keys.Value(row.Text(1));
  reference.kind = row.Text(2);
  reference.target = row.Text(3);
  SourceSpan& span = reference.span;
  span.start_line = static_cast<int32_t>(row.Int64(4));
  span.start_column = static_cast<int32_t>(row.Int64(5));
  span.start_byte = static_cast<int32_t>(row.Int64(8));
  if (row.IsNull(6)) {
    int32_t length = Utf16Length(reference.target);
    span.end_line = span.start_line;
    span.end_column = span.start_column + length;
    span.end_byte = span.start_byte + length;
  } else {
    span.end_line = static_cast<int32_t>(row.Int64(6));
    span.end_column = static_cast<int32_t>(row.Int64(7));
    span.end_byte = static_cast<int32_t>(row.Int64(9));
  }
  // The id comes after the path, kind, target and start because the rule hashes all four.
  reference.id = id ? keys.Value(*id)
                    : RuleId(reference.file_path.str(), reference.kind, reference.target, span.start_byte);
  reference.provenance.provider_id = row.Text(10);
  reference.provenance.provider_version = row.Text(11);
  reference.provenance.query_version = row.Text(12);
  reference.provenance.fact_kind = row.Text(13);
  reference.provenance.confidence = row.Double(14);
  return reference;
}

}  // namespace drov::infrastructure::code_intelligence

#ifndef DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_FACT_ROWS_H_
#define DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_FACT_ROWS_H_

// How the code index stores its most numerous facts, references and
// dependency edges (on Go's standard library 553,000 of 564,000 rows): a
// row holds what no read can derive, and the reads derive the rest.
//
// - A fact's kind and provenance (and an edge's resolution status) are one
//   row of a class table, code_reference_classes or code_edge_classes,
//   shared by every fact alike.
// - A span's end is stored only where it is not the target's (or target
//   name's) extent on the line where the span starts.
// - An id is stored only where it is not the one the extractor's rule gives
//   (CodeStableId::ForReference of the file, the kind with "identifier" for
//   "type-usage", the target and the start; ForEdge of the source, the
//   target, the kind and the start).
// - A reference is a fact of its document's file, by the rowid of the
//   file's code_files row, whatever its own FilePath says.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/code_intelligence/code_index_keys.h"
#include "infrastructure/storage/sqlite/sqlite_connection.h"
#include "infrastructure/storage/sqlite/sqlite_statement.h"
#include "sdk/code_intelligence/code_facts.h"

namespace drov::infrastructure::code_intelligence {

/// The rows of one class table that a writer has met: a save meets a
/// handful, hundreds of thousands of times, so each is compared in place,
/// without a key built. Statements take ?1 kind, ?2 resolution status (the
/// reference classes have none), ?3 to ?7 the provenance.
class FactClasses {
 public:
  FactClasses(storage::sqlite::Connection& connection, std::string_view insert_sql,
              std::string_view select_sql);

  /// The id of the class, inserted when new.
  int64_t Id(std::string_view kind, std::string_view status,
             const sdk::code_intelligence::ProviderProvenance& provenance);

 private:
  struct Known {
    std::string kind;
    std::string status;
    sdk::code_intelligence::ProviderProvenance provenance;
    int64_t id = 0;
  };

  storage::sqlite::Statement insert_;
  storage::sqlite::Statement select_;
  std::vector<Known> known_;
};

/// Writes references into code_references within the caller's transaction.
class ReferenceRowWriter {
 public:
  explicit ReferenceRowWriter(storage::sqlite::Connection& connection);

  /// `relative_path` is the file's path as the rest of drov knows it (the
  /// one its ids hash).
  void Write(int64_t file_id, std::string_view relative_path, const ProjectKeys& keys,
             const sdk::code_intelligence::CodeReference& reference);

 private:
  storage::sqlite::Statement insert_;
  FactClasses classes_;
};

/// Writes dependency edges into code_dependency_edges within the caller's
/// transaction. An edge without a source span has -1 as its start, the
/// table's key holding no NULL.
class EdgeRowWriter {
 public:
  explicit EdgeRowWriter(storage::sqlite::Connection& connection);

  void Write(const ProjectKeys& keys, const sdk::code_intelligence::CodeDependencyEdge& edge);

 private:
  storage::sqlite::Statement insert_;
  FactClasses classes_;
};

/// The select list and joins that read reference rows with
/// ReadReferenceRow; a statement adds its WHERE and ORDER BY clauses, in
/// which `r` is the reference, `f` its file and `c` its class.
inline constexpr std::string_view kSelectReferenceRows =
    "SELECT r.id, f.path, c.kind, r.target, r.start_line, r.start_column, r.end_line,\r\n"
    "    r.end_column, r.start_byte, r.end_byte,\r\n"
    "    c.provider_id, c.provider_version, c.query_version, c.fact_kind, c.confidence\r\n"
    "FROM code_references AS r\r\n"
    "JOIN code_files AS f ON f.rowid = r.file_id\r\n"
    "JOIN code_reference_classes AS c ON c.id = r.class_id\r\n";

/// The select list and join that read edge rows with ReadEdgeRow; `e` is
/// the edge and `c` its class.
inline constexpr std::string_view kSelectEdgeRows =
    "SELECT e.id, e.source_id, e.target_id, c.kind, e.target_name, c.resolution_status,\r\n"
    "    e.start_line, e.start_column, e.end_line, e.end_column, e.start_byte, e.end_byte,\r\n"
    "    c.provider_id, c.provider_version, c.query_version, c.fact_kind, c.confidence\r\n"
    "FROM code_dependency_edges AS e\r\n"
    "JOIN code_edge_classes AS c ON c.id = e.class_id\r\n";

/// The reference of the current row of a kSelectReferenceRows statement.
sdk::code_intelligence::CodeReference ReadReferenceRow(const storage::sqlite::Statement& row,
                                                       const ProjectKeys& keys);

/// The edge of the current row of a kSelectEdgeRows statement.
sdk::code_intelligence::CodeDependencyEdge ReadEdgeRow(const storage::sqlite::Statement& row,
                                                       const ProjectKeys& keys);

}  // namespace drov::infrastructure::code_intelligence

#endif  // DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_FACT_ROWS_H_

#ifndef DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_REFERENCE_ROWS_H_
#define DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_REFERENCE_ROWS_H_

// How the code index stores references, the most numerous of its facts (on
// Go's standard library nine rows in ten): a row holds what no read can
// derive, and the reads derive the rest.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/code_intelligence/code_index_keys.h"
#include "infrastructure/storage/sqlite/sqlite_connection.h"
#include "infrastructure/storage/sqlite/sqlite_statement.h"
#include "sdk/code_intelligence/code_facts.h"

namespace drov::infrastructure::code_intelligence {

/// Writes references into code_references within the caller's transaction.
/// A reference is stored as a fact of its document's file (by the rowid of
/// the file's code_files row, whatever its own FilePath says); its kind and
/// provenance as one row of code_reference_classes, shared by every
/// reference alike; its span's end only where it is not the target's
/// extent on the line where the span starts; its id only where it is not
/// the one the extractor's rule gives (CodeStableId::ForReference of the
/// file, the kind, with "identifier" for "type-usage", the target and the
/// start). ReadReferenceRow undoes each of these.
class ReferenceRowWriter {
 public:
  explicit ReferenceRowWriter(storage::sqlite::Connection& connection);

  /// `relative_path` is the file's path as the rest of drov knows it (the
  /// one its ids hash).
  void Write(int64_t file_id, std::string_view relative_path, const ProjectKeys& keys,
             const sdk::code_intelligence::CodeReference& reference);

 private:
  /// A class met by this writer: a save meets a handful, hundreds of
  /// thousands of times, so each is compared in place, without a key built.
  struct KnownClass {
    std::string kind;
    sdk::code_intelligence::ProviderProvenance provenance;
    int64_t id = 0;
  };

  int64_t ClassId(const sdk::code_intelligence::CodeReference& reference);

  storage::sqlite::Statement insert_;
  storage::sqlite::Statement insert_class_;
  storage::sqlite::Statement select_class_;
  std::vector<KnownClass> classes_;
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

/// The reference of the current row of a kSelectReferenceRows statement.
sdk::code_intelligence::CodeReference ReadReferenceRow(const storage::sqlite::Statement& row,
                                                       const ProjectKeys& keys);

}  // namespace drov::infrastructure::code_intelligence

#endif  // DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_REFERENCE_ROWS_H_

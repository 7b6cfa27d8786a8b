#ifndef DROV_INFRASTRUCTURE_STORAGE_SQLITE_SCHEMA_H_
#define DROV_INFRASTRUCTURE_STORAGE_SQLITE_SCHEMA_H_

#include <cstdint>
#include <span>
#include <string_view>

namespace drov::infrastructure::storage {

/// A column that databases created by older builds may lack, with the
/// definition that ALTER TABLE ... ADD COLUMN gives it.
struct RequiredColumn {
  std::string_view table;
  std::string_view column;
  std::string_view definition;
};

/// The fixed SQL texts and lists that define schema version 3 of drov.db.
/// The schema gate creates and migrates with them; a database is complete
/// when it has every required table and column. Texts end lines with CR LF.
class SqliteSchema {
 public:
  static constexpr int kVersion = 3;

  /// Every table (IF NOT EXISTS), each followed by its indexes. Runs on any
  /// database, old or new, without error.
  static std::string_view CreationScript();
  /// A number that changes with the creation script. The schema gate marks
  /// a database it found complete with it, so that a build whose tables
  /// differ checks that database again instead of trusting another build's
  /// mark.
  static int32_t LayoutStamp();
  /// The three indexes of markdown_sections.
  static std::string_view MarkdownSectionIndexScript();
  /// Three indexes the code index store's lookups need (diagnostics by
  /// file, files by absolute path and by project). Not part of the
  /// completeness check; the store creates them when it writes.
  static std::string_view CodeIndexLookupIndexScript();
  /// Replaces a markdown_sections table that has UNIQUE(file_path,
  /// heading_path) by the current definition, keeping its rows. Holds no
  /// transaction or pragma of its own: the caller wraps it.
  static std::string_view MarkdownSectionRebuildScript();
  /// Drops the code_references and code_dependency_edges tables of the
  /// layout of earlier builds (an id key and every column per row) and
  /// empties the code index, so that it is built again; the creation
  /// script, run again, makes the current tables. Holds no transaction of
  /// its own: the caller wraps it.
  static std::string_view CodeReferenceRebuildScript();
  /// "CREATE TABLE IF NOT EXISTS schema_metadata".
  static std::string_view CreateSchemaMetadataStatement();
  /// Stores "3" under "schema_version", replacing any stored value.
  static std::string_view UpsertSchemaVersionStatement();

  /// The sixteen tables a complete database has (schema_metadata is not
  /// among them), in the order they are checked.
  static std::span<const std::string_view> RequiredTables();
  /// The fourteen columns a complete database has, in the order they are
  /// checked and added.
  static std::span<const RequiredColumn> RequiredColumns();
};

}  // namespace drov::infrastructure::storage

#endif  // DROV_INFRASTRUCTURE_STORAGE_SQLITE_SCHEMA_H_

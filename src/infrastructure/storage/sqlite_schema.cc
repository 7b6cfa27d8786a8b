#include "infrastructure/storage/sqlite_schema.h"

#include <array>
#include <cstdint>

namespace drov::infrastructure::storage {

namespace {

// Every table, each followed by its indexes.
constexpr std::string_view kCreationScriptText =
    "CREATE TABLE IF NOT EXISTS sessions (\r\n"
    "    id TEXT PRIMARY KEY,\r\n"
    "    project_root TEXT NOT NULL,\r\n"
    "    ombrix_agent_session_id TEXT,\r\n"
    "    external_ref TEXT,\r\n"
    "    created_at TEXT NOT NULL,\r\n"
    "    updated_at TEXT NOT NULL,\r\n"
    "    checkpointed_at TEXT,\r\n"
    "    stats_json TEXT NOT NULL\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS evidence_records (\r\n"
    "    id TEXT PRIMARY KEY,\r\n"
    "    session_id TEXT NOT NULL REFERENCES sessions(id),\r\n"
    "    recorded_at TEXT NOT NULL,\r\n"
    "    kind TEXT NOT NULL,\r\n"
    "    payload_json TEXT NOT NULL\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS artifact_refs (\r\n"
    "    id TEXT PRIMARY KEY,\r\n"
    "    session_id TEXT NOT NULL REFERENCES sessions(id),\r\n"
    "    created_at TEXT NOT NULL,\r\n"
    "    mime_type TEXT NOT NULL,\r\n"
    "    size_bytes INTEGER NOT NULL,\r\n"
    "    storage_path TEXT NOT NULL\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS command_metrics (\r\n"
    "    id TEXT PRIMARY KEY,\r\n"
    "    session_id TEXT NOT NULL REFERENCES sessions(id),\r\n"
    "    recorded_at TEXT NOT NULL,\r\n"
    "    command TEXT NOT NULL,\r\n"
    "    exit_code INTEGER NOT NULL,\r\n"
    "    duration_ms INTEGER NOT NULL,\r\n"
    "    original_tokens INTEGER NOT NULL,\r\n"
    "    compressed_tokens INTEGER NOT NULL,\r\n"
    "    reducer_id TEXT NOT NULL,\r\n"
    "    tee_artifact_id TEXT\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS trust_records (\r\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\r\n"
    "    project_root TEXT NOT NULL,\r\n"
    "    filter_file TEXT NOT NULL,\r\n"
    "    file_hash TEXT NOT NULL,\r\n"
    "    granted_at TEXT NOT NULL,\r\n"
    "    UNIQUE(project_root, filter_file)\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS parse_metrics (\r\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\r\n"
    "    run_id TEXT NOT NULL,\r\n"
    "    executable TEXT NOT NULL,\r\n"
    "    arguments TEXT NOT NULL,\r\n"
    "    parse_tier TEXT NOT NULL,\r\n"
    "    filter_id TEXT,\r\n"
    "    recorded_at TEXT NOT NULL\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS code_files (\r\n"
    "    path TEXT PRIMARY KEY,\r\n"
    "    project_root TEXT NOT NULL,\r\n"
    "    absolute_path TEXT NOT NULL,\r\n"
    "    language TEXT NOT NULL,\r\n"
    "    content_hash TEXT NOT NULL,\r\n"
    "    size_bytes INTEGER NOT NULL,\r\n"
    "    indexed_at TEXT NOT NULL,\r\n"
    "    provider_id TEXT NOT NULL,\r\n"
    "    provider_version TEXT NOT NULL,\r\n"
    "    query_version TEXT NOT NULL,\r\n"
    "    frontmatter_yaml TEXT,\r\n"
    "    plain_text TEXT,\r\n"
    "    fact_kind TEXT NOT NULL DEFAULT 'syntactic',\r\n"
    "    confidence REAL NOT NULL DEFAULT 0.0,\r\n"
    "    git_blob_oid TEXT,\r\n"
    "    mtime_ms INTEGER NOT NULL DEFAULT 0\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS code_symbols (\r\n"
    "    id TEXT PRIMARY KEY,\r\n"
    "    file_path TEXT NOT NULL,\r\n"
    "    language TEXT NOT NULL,\r\n"
    "    name TEXT NOT NULL,\r\n"
    "    kind TEXT NOT NULL,\r\n"
    "    parent_id TEXT,\r\n"
    "    start_line INTEGER NOT NULL,\r\n"
    "    start_column INTEGER NOT NULL,\r\n"
    "    end_line INTEGER NOT NULL,\r\n"
    "    end_column INTEGER NOT NULL,\r\n"
    "    start_byte INTEGER NOT NULL,\r\n"
    "    end_byte INTEGER NOT NULL,\r\n"
    "    provider_id TEXT NOT NULL,\r\n"
    "    provider_version TEXT NOT NULL,\r\n"
    "    query_version TEXT NOT NULL,\r\n"
    "    fact_kind TEXT NOT NULL,\r\n"
    "    confidence REAL NOT NULL\r\n"
    ");\r\n"
    "CREATE INDEX IF NOT EXISTS ix_code_symbols_file_path ON code_symbols(file_path);\r\n"
    "CREATE INDEX IF NOT EXISTS ix_code_symbols_name_kind ON code_symbols(name, kind);\r\n"
    "\r\n"
    // A project's references outnumber all its other facts together: a row
    // keeps only what a query reads and cannot derive. Its file is the
    // code_files row (by rowid), its kind and provenance one row of
    // code_reference_classes; the span's end is NULL where it is the
    // target's extent on its line, and the id NULL where it is the one the
    // extractor's rule gives (both derived when read).
    "CREATE TABLE IF NOT EXISTS code_reference_classes (\r\n"
    "    id INTEGER PRIMARY KEY,\r\n"
    "    kind TEXT NOT NULL,\r\n"
    "    provider_id TEXT NOT NULL,\r\n"
    "    provider_version TEXT NOT NULL,\r\n"
    "    query_version TEXT NOT NULL,\r\n"
    "    fact_kind TEXT NOT NULL,\r\n"
    "    confidence REAL NOT NULL,\r\n"
    "    UNIQUE(kind, provider_id, provider_version, query_version, fact_kind, confidence)\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS code_references (\r\n"
    "    file_id INTEGER NOT NULL,\r\n"
    "    start_byte INTEGER NOT NULL,\r\n"
    "    class_id INTEGER NOT NULL,\r\n"
    "    target TEXT NOT NULL,\r\n"
    "    start_line INTEGER NOT NULL,\r\n"
    "    start_column INTEGER NOT NULL,\r\n"
    "    end_line INTEGER,\r\n"
    "    end_column INTEGER,\r\n"
    "    end_byte INTEGER,\r\n"
    "    id TEXT,\r\n"
    "    PRIMARY KEY (file_id, start_byte, class_id, target)\r\n"
    ") WITHOUT ROWID;\r\n"
    "CREATE INDEX IF NOT EXISTS ix_code_references_target ON code_references(target);\r\n"
    "\r\n"
    // Edges the same way: kind, resolution status and provenance in
    // code_edge_classes; keyed by source, so that a file's symbols find the
    // edges they start; start_byte -1 for an edge without a span (a key
    // holds no NULL); the span's end NULL where it is the target name's
    // extent on its line, the id NULL where it is the extractor's.
    "CREATE TABLE IF NOT EXISTS code_edge_classes (\r\n"
    "    id INTEGER PRIMARY KEY,\r\n"
    "    kind TEXT NOT NULL,\r\n"
    "    resolution_status TEXT NOT NULL,\r\n"
    "    provider_id TEXT NOT NULL,\r\n"
    "    provider_version TEXT NOT NULL,\r\n"
    "    query_version TEXT NOT NULL,\r\n"
    "    fact_kind TEXT NOT NULL,\r\n"
    "    confidence REAL NOT NULL,\r\n"
    "    UNIQUE(kind, resolution_status, provider_id, provider_version, query_version, fact_kind,\r\n"
    "           confidence)\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS code_dependency_edges (\r\n"
    "    source_id TEXT NOT NULL,\r\n"
    "    class_id INTEGER NOT NULL,\r\n"
    "    target_id TEXT NOT NULL,\r\n"
    "    start_byte INTEGER NOT NULL,\r\n"
    "    start_line INTEGER,\r\n"
    "    start_column INTEGER,\r\n"
    "    end_line INTEGER,\r\n"
    "    end_column INTEGER,\r\n"
    "    end_byte INTEGER,\r\n"
    "    target_name TEXT,\r\n"
    "    id TEXT,\r\n"
    "    PRIMARY KEY (source_id, class_id, target_id, start_byte)\r\n"
    ") WITHOUT ROWID;\r\n"
    "CREATE INDEX IF NOT EXISTS ix_code_edges_target_id ON code_dependency_edges(target_id);\r\n"
    // Indexes of earlier builds that others made redundant: lookups by name
    // use (name, kind), edges by source their table's key.
    "DROP INDEX IF EXISTS ix_code_symbols_name;\r\n"
    "DROP INDEX IF EXISTS ix_code_edges_source;\r\n"
    "DROP INDEX IF EXISTS ix_code_edges_target;\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS code_diagnostics (\r\n"
    "    id TEXT PRIMARY KEY,\r\n"
    "    file_path TEXT NOT NULL,\r\n"
    "    severity TEXT NOT NULL,\r\n"
    "    code TEXT NOT NULL,\r\n"
    "    message TEXT NOT NULL,\r\n"
    "    start_line INTEGER,\r\n"
    "    start_column INTEGER,\r\n"
    "    end_line INTEGER,\r\n"
    "    end_column INTEGER,\r\n"
    "    start_byte INTEGER,\r\n"
    "    end_byte INTEGER,\r\n"
    "    provider_id TEXT NOT NULL,\r\n"
    "    provider_version TEXT NOT NULL,\r\n"
    "    query_version TEXT NOT NULL,\r\n"
    "    fact_kind TEXT NOT NULL,\r\n"
    "    confidence REAL NOT NULL\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS code_provider_health (\r\n"
    "    provider_id TEXT PRIMARY KEY,\r\n"
    "    status TEXT NOT NULL,\r\n"
    "    message TEXT NOT NULL,\r\n"
    "    checked_at TEXT NOT NULL\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS project_registrations (\r\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\r\n"
    "    root_path TEXT NOT NULL,\r\n"
    "    agent_key TEXT NOT NULL,\r\n"
    "    installed_at TEXT NOT NULL,\r\n"
    "    UNIQUE(root_path, agent_key)\r\n"
    ");\r\n"
    "CREATE INDEX IF NOT EXISTS ix_project_registrations_agent ON project_registrations(agent_key);\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS markdown_sections (\r\n"
    "    id TEXT PRIMARY KEY,\r\n"
    "    file_path TEXT NOT NULL REFERENCES code_files(path),\r\n"
    "    heading_level INTEGER NOT NULL,\r\n"
    "    heading_text TEXT NOT NULL,\r\n"
    "    heading_path TEXT NOT NULL,\r\n"
    "    start_line INTEGER NOT NULL,\r\n"
    "    end_line INTEGER NOT NULL,\r\n"
    "    start_byte INTEGER NOT NULL,\r\n"
    "    end_byte INTEGER NOT NULL,\r\n"
    "    text TEXT,\r\n"
    "    plain_text TEXT,\r\n"
    "    provider_id TEXT NOT NULL,\r\n"
    "    provider_version TEXT NOT NULL,\r\n"
    "    query_version TEXT NOT NULL,\r\n"
    "    fact_kind TEXT NOT NULL DEFAULT 'syntactic',\r\n"
    "    confidence REAL NOT NULL DEFAULT 0.0\r\n"
    ");\r\n"
    "CREATE INDEX IF NOT EXISTS idx_markdown_sections_file_path ON markdown_sections(file_path);\r\n"
    "CREATE INDEX IF NOT EXISTS idx_markdown_sections_heading_path ON markdown_sections(heading_path);\r\n"
    "CREATE INDEX IF NOT EXISTS idx_markdown_sections_level ON markdown_sections(heading_level);\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS schema_metadata (\r\n"
    "    key TEXT PRIMARY KEY,\r\n"
    "    value TEXT NOT NULL\r\n"
    ");";

// The three indexes of markdown_sections; a table rebuild drops them.
const char* const kMarkdownSectionIndexScriptText =
    "CREATE INDEX IF NOT EXISTS idx_markdown_sections_file_path ON markdown_sections(file_path);\r\n"
    "CREATE INDEX IF NOT EXISTS idx_markdown_sections_heading_path ON markdown_sections(heading_path);\r\n"
    "CREATE INDEX IF NOT EXISTS idx_markdown_sections_level ON markdown_sections(heading_level);";

// Lookups by file path and project that the code index store makes on every
// save; without them, re-saving a file scans the whole diagnostics table.
// Additive: databases with or without them are complete.
const char* const kCodeIndexLookupIndexScriptText =
    "CREATE INDEX IF NOT EXISTS ix_code_diagnostics_file_path ON code_diagnostics(file_path);\r\n"
    "CREATE INDEX IF NOT EXISTS ix_code_files_absolute_path ON code_files(absolute_path);\r\n"
    "CREATE INDEX IF NOT EXISTS ix_code_files_project_root ON code_files(project_root);";

// Copies markdown_sections into a table without the old uniqueness rule on
// (file_path, heading_path) and puts it in its place. Run inside one
// immediate transaction, so a crash or a concurrent migration never leaves a
// half-done rebuild; the DROP first clears a leftover of an older build that
// ran it outside a transaction.
const char* const kMarkdownSectionRebuildScriptText =
    "DROP TABLE IF EXISTS markdown_sections_new;\r\n"
    "CREATE TABLE markdown_sections_new (\r\n"
    "    id TEXT PRIMARY KEY,\r\n"
    "    file_path TEXT NOT NULL REFERENCES code_files(path),\r\n"
    "    heading_level INTEGER NOT NULL,\r\n"
    "    heading_text TEXT NOT NULL,\r\n"
    "    heading_path TEXT NOT NULL,\r\n"
    "    start_line INTEGER NOT NULL,\r\n"
    "    end_line INTEGER NOT NULL,\r\n"
    "    start_byte INTEGER NOT NULL,\r\n"
    "    end_byte INTEGER NOT NULL,\r\n"
    "    text TEXT,\r\n"
    "    plain_text TEXT,\r\n"
    "    provider_id TEXT NOT NULL,\r\n"
    "    provider_version TEXT NOT NULL,\r\n"
    "    query_version TEXT NOT NULL,\r\n"
    "    fact_kind TEXT NOT NULL DEFAULT 'syntactic',\r\n"
    "    confidence REAL NOT NULL DEFAULT 0.0\r\n"
    ");\r\n"
    "INSERT INTO markdown_sections_new (id, file_path, heading_level, heading_text, heading_path, start_line, end_line, start_byte, end_byte, text, plain_text, provider_id, provider_version, query_version, fact_kind, confidence)\r\n"
    "SELECT id, file_path, heading_level, heading_text, heading_path, start_line, end_line, start_byte, end_byte, text, plain_text, provider_id, provider_version, query_version, fact_kind, confidence FROM markdown_sections;\r\n"
    "DROP TABLE markdown_sections;\r\n"
    "ALTER TABLE markdown_sections_new RENAME TO markdown_sections;";

// Drops the code_references and code_dependency_edges tables of earlier
// builds (one row of every column per fact, under an id key and more
// indexes; dropping a table drops its indexes) and empties the code index,
// so that the next index run parses every file again: the old rows cannot
// be turned into the new ones without their files. The creation script then
// makes the current tables.
const char* const kCodeReferenceRebuildScriptText =
    "DROP TABLE code_references;\r\n"
    "DROP TABLE code_dependency_edges;\r\n"
    "DELETE FROM code_symbols;\r\n"
    "DELETE FROM code_diagnostics;\r\n"
    "DELETE FROM markdown_sections;\r\n"
    "DELETE FROM code_files;";

// Used alone when a complete database lacks the metadata table.
const char* const kCreateSchemaMetadataText =
    "CREATE TABLE IF NOT EXISTS schema_metadata (\r\n"
    "    key TEXT PRIMARY KEY,\r\n"
    "    value TEXT NOT NULL\r\n"
    ");";

// Stores the schema version this binary writes.
const char* const kUpsertSchemaVersionText =
    "INSERT INTO schema_metadata (key, value) VALUES ('schema_version', '3')\r\n"
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value;";

constexpr std::array<std::string_view, 16> kRequiredTables = {
    "sessions",
    "evidence_records",
    "artifact_refs",
    "command_metrics",
    "trust_records",
    "parse_metrics",
    "code_files",
    "code_symbols",
    "code_reference_classes",
    "code_references",
    "code_edge_classes",
    "code_dependency_edges",
    "code_diagnostics",
    "code_provider_health",
    "project_registrations",
    "markdown_sections",
};

constexpr std::array<RequiredColumn, 14> kRequiredColumns = {{
    {"sessions", "external_ref", "TEXT"},
    {"code_files", "frontmatter_yaml", "TEXT"},
    {"code_files", "plain_text", "TEXT"},
    {"code_files", "fact_kind", "TEXT NOT NULL DEFAULT 'syntactic'"},
    {"code_files", "confidence", "REAL NOT NULL DEFAULT 0.0"},
    {"code_symbols", "heading_level", "INTEGER"},
    {"code_symbols", "heading_path", "TEXT"},
    {"code_symbols", "document_type", "TEXT"},
    {"markdown_sections", "fact_kind", "TEXT NOT NULL DEFAULT 'syntactic'"},
    {"markdown_sections", "confidence", "REAL NOT NULL DEFAULT 0.0"},
    {"code_files", "git_blob_oid", "TEXT"},
    {"code_files", "mtime_ms", "INTEGER NOT NULL DEFAULT 0"},
    // Never added by ALTER: the migration replaces tables of the earlier
    // layout first.
    {"code_references", "file_id", "INTEGER NOT NULL"},
    {"code_dependency_edges", "class_id", "INTEGER NOT NULL"},
}};

// FNV-1a of the creation script, in 31 bits: the mark stays a positive
// user version.
constexpr int32_t kLayoutStamp = [] {
  uint32_t hash = 2166136261u;
  for (char c : kCreationScriptText) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return static_cast<int32_t>(hash & 0x7FFFFFFFu);
}();

}  // namespace

std::string_view SqliteSchema::CreationScript() { return kCreationScriptText; }
int32_t SqliteSchema::LayoutStamp() { return kLayoutStamp; }
std::string_view SqliteSchema::MarkdownSectionIndexScript() { return kMarkdownSectionIndexScriptText; }
std::string_view SqliteSchema::CodeIndexLookupIndexScript() { return kCodeIndexLookupIndexScriptText; }
std::string_view SqliteSchema::MarkdownSectionRebuildScript() { return kMarkdownSectionRebuildScriptText; }
std::string_view SqliteSchema::CodeReferenceRebuildScript() { return kCodeReferenceRebuildScriptText; }
std::string_view SqliteSchema::CreateSchemaMetadataStatement() { return kCreateSchemaMetadataText; }
std::string_view SqliteSchema::UpsertSchemaVersionStatement() { return kUpsertSchemaVersionText; }

std::span<const std::string_view> SqliteSchema::RequiredTables() { return kRequiredTables; }
std::span<const RequiredColumn> SqliteSchema::RequiredColumns() { return kRequiredColumns; }

}  // namespace drov::infrastructure::storage

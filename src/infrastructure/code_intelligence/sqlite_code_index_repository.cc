#include "infrastructure/code_intelligence/sqlite_code_index_repository.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include "common/log.h"
#include "infrastructure/code_intelligence/code_index_keys.h"
#include "infrastructure/code_intelligence/code_index_rows.h"
#include "infrastructure/code_intelligence/code_fact_rows.h"
#include "infrastructure/storage/sqlite/sqlite_connection.h"
#include "infrastructure/storage/sqlite_schema.h"
#include "infrastructure/storage/storage_failure.h"
#include "infrastructure/storage/storage_values.h"

namespace drov::infrastructure::code_intelligence {

using sdk::code_intelligence::CodeDependencyEdge;
using sdk::code_intelligence::CodeDiagnostic;
using sdk::code_intelligence::CodeProviderHealth;
using sdk::code_intelligence::CodeReference;
using sdk::code_intelligence::CodeStructureDocument;
using sdk::code_intelligence::CodeSymbol;
using sdk::code_intelligence::FileIndexState;
using sdk::code_intelligence::MarkdownSection;
using storage::SqliteSchema;
using storage::StorageFailure;
using storage::ToStorageTime;
using storage::sqlite::Connection;
using storage::sqlite::OpenMode;
using storage::sqlite::Statement;

namespace {

constexpr std::string_view kLogCategory =
    "Drov.Infrastructure.CodeIntelligence.SqliteCodeIndexRepository";

constexpr std::string_view kIndexGateFailure = "Failed to initialize code index storage: ";
constexpr std::string_view kHealthGateFailure =
    "Failed to initialize code provider health storage: ";

// Page cache of a saving connection. A batch inserts rows at random places
// of the id indexes; with SQLite's default 2 MB those pages keep being
// evicted and read back once the index outgrows the cache.
constexpr std::string_view kSaveCacheSize = "PRAGMA cache_size=-65536;";

// Write-ahead log frames (4 KiB pages) that the batches of an index run may
// leave before one of their commits folds the log back into the database.
// Folding after every batch copied each page out of the log once per
// batch, and the pages of the id indexes, which every batch touches, many
// times: the Python standard library (501,522 facts, 137 MB) saved in
// 4.2-5.8 s that way and in 3.4-4.5 s with one fold at the end of the run
// (bench/code_index.sh). The bound keeps the log of a far larger tree from
// growing with it.
constexpr int kBatchLogFrames = 65'536;

// The target index of references, as the schema creates it. A run
// into a database without references drops it with its first batch, and
// the run's last save fills it again in one sorted pass: row by row, its
// random inserts took a tenth of a cold index of the Python standard
// library (bench/code_index.sh). Any save that is not a batch creates it
// when missing, so a stopped run leaves it out only until the next one.
constexpr std::string_view kSelectAnyReference = "SELECT 1 FROM code_references LIMIT 1";
constexpr std::string_view kDropReferenceTargetIndex =
    "DROP INDEX IF EXISTS ix_code_references_target;";
constexpr std::string_view kCreateReferenceTargetIndex =
    "CREATE INDEX IF NOT EXISTS ix_code_references_target ON code_references(target);";

// How long a save waits for writers of other connections that found the
// database busy, before its transaction: three of their retries.
constexpr std::chrono::milliseconds kGiveWayAtMost{500};

// An upsert, not a replace: a file keeps its rowid, by which its references
// know it, when it is saved again.
constexpr std::string_view kInsertFile =
    "INSERT INTO code_files\r\n"
    "    (path, project_root, absolute_path, language, content_hash, size_bytes, indexed_at,\r\n"
    "     provider_id, provider_version, query_version, fact_kind, confidence,\r\n"
    "     frontmatter_yaml, plain_text, git_blob_oid, mtime_ms)\r\n"
    "VALUES\r\n"
    "    (@path, @projectRoot, @absolutePath, @language, @contentHash, @sizeBytes, @indexedAt,\r\n"
    "     @providerId, @providerVersion, @queryVersion, @factKind, @confidence,\r\n"
    "     @frontmatterYaml, @plainText, @gitBlobOid, @mtimeMs)\r\n"
    "ON CONFLICT(path) DO UPDATE SET\r\n"
    "    project_root = excluded.project_root, absolute_path = excluded.absolute_path,\r\n"
    "    language = excluded.language, content_hash = excluded.content_hash,\r\n"
    "    size_bytes = excluded.size_bytes, indexed_at = excluded.indexed_at,\r\n"
    "    provider_id = excluded.provider_id, provider_version = excluded.provider_version,\r\n"
    "    query_version = excluded.query_version, fact_kind = excluded.fact_kind,\r\n"
    "    confidence = excluded.confidence, frontmatter_yaml = excluded.frontmatter_yaml,\r\n"
    "    plain_text = excluded.plain_text, git_blob_oid = excluded.git_blob_oid,\r\n"
    "    mtime_ms = excluded.mtime_ms\r\n"
    "RETURNING rowid";

// A fact row's columns, then its parameters, each list ending in the span
// and provenance groups that RowBinder binds last.
constexpr std::string_view kNextLine = ",\r\n     ";
constexpr std::string_view kValues = ")\r\nVALUES\r\n    (";
constexpr std::string_view kEnd = ")";

constexpr std::string_view kSymbolColumns =
    "INSERT OR REPLACE INTO code_symbols\r\n"
    "    (id, file_path, language, name, kind, parent_id,\r\n     ";
constexpr std::string_view kSymbolParameters =
    "@id, @filePath, @language, @name, @kind, @parentId,\r\n     ";
constexpr std::string_view kInsertSymbol =
    JoinedText<kSymbolColumns, kSpanColumns, kNextLine, kProvenanceColumns, kValues,
               kSymbolParameters, kSpanParameters, kNextLine, kProvenanceParameters, kEnd>::kText;

constexpr std::string_view kDiagnosticColumns =
    "INSERT OR REPLACE INTO code_diagnostics\r\n"
    "    (id, file_path, severity, code, message,\r\n     ";
constexpr std::string_view kDiagnosticParameters =
    "@id, @filePath, @severity, @code, @message,\r\n     ";
constexpr std::string_view kInsertDiagnostic =
    JoinedText<kDiagnosticColumns, kSpanColumns, kNextLine, kProvenanceColumns, kValues,
               kDiagnosticParameters, kSpanParameters, kNextLine, kProvenanceParameters,
               kEnd>::kText;

constexpr std::string_view kSectionColumns =
    "INSERT OR REPLACE INTO markdown_sections\r\n"
    "    (id, file_path, heading_level, heading_text, heading_path,\r\n"
    "     start_line, end_line, start_byte, end_byte, text, plain_text,\r\n     ";
constexpr std::string_view kSectionParameters =
    "@id, @filePath, @headingLevel, @headingText, @headingPath,\r\n"
    "     @startLine, @endLine, @startByte, @endByte, @text, @plainText,\r\n     ";
constexpr std::string_view kInsertSection =
    JoinedText<kSectionColumns, kProvenanceColumns, kValues, kSectionParameters,
               kProvenanceParameters, kEnd>::kText;

constexpr std::string_view kInsertHealth =
    "INSERT OR REPLACE INTO code_provider_health (provider_id, status, message, checked_at)\r\n"
    "VALUES (@providerId, @status, @message, @checkedAt)";

// What a file contributed, in the order it is removed: the edges that start
// or end at one of its symbols (other files' edges to them included), its
// symbols, references, diagnostics and sections, and the edges that start
// or end at the file itself.
constexpr std::string_view kDeleteEdgesFromSymbols =
    "DELETE FROM code_dependency_edges\r\n"
    "WHERE source_id IN (SELECT id FROM code_symbols WHERE file_path = @filePath)";
constexpr std::string_view kDeleteEdgesToSymbols =
    "DELETE FROM code_dependency_edges\r\n"
    "WHERE target_id IN (SELECT id FROM code_symbols WHERE file_path = @filePath)";
constexpr std::string_view kDeleteSymbols = "DELETE FROM code_symbols WHERE file_path = @filePath";
constexpr std::string_view kDeleteReferences =
    "DELETE FROM code_references\r\n"
    "WHERE file_id = (SELECT rowid FROM code_files WHERE path = @filePath)";
constexpr std::string_view kDeleteDiagnostics =
    "DELETE FROM code_diagnostics WHERE file_path = @filePath";
constexpr std::string_view kDeleteSections =
    "DELETE FROM markdown_sections WHERE file_path = @filePath";
constexpr std::string_view kDeleteFileEdges =
    "DELETE FROM code_dependency_edges WHERE source_id = @filePath OR target_id = @filePath";
constexpr std::string_view kDeleteFileRow = "DELETE FROM code_files WHERE path = @path";

constexpr std::string_view kSelectFilePath =
    "SELECT path FROM code_files\r\n"
    "WHERE absolute_path = @absolutePath AND project_root = @projectRoot\r\n"
    "LIMIT 1";

// Rows whose keys are of an earlier form (ProjectKeys: they sort before
// "0") are not reported, so that the files they describe are indexed
// again, and the save that stores them removes every such row.
constexpr std::string_view kSelectFileStates =
    "SELECT absolute_path, git_blob_oid, mtime_ms, size_bytes FROM code_files\r\n"
    "WHERE project_root = @projectRoot AND path >= '0'";

constexpr std::string_view kSelectFileState =
    "SELECT absolute_path, git_blob_oid, mtime_ms, size_bytes FROM code_files\r\n"
    "WHERE absolute_path = @absolutePath AND project_root = @projectRoot AND path >= '0'\r\n"
    "LIMIT 1";

// Whether any row of an earlier key form is left, and how to remove them
// all: each table by its key or file column, whose index bounds the range.
constexpr std::string_view kSelectEarlierForm = "SELECT 1 FROM code_files WHERE path < '0' LIMIT 1";
constexpr std::string_view kDeleteEarlierForm =
    "DELETE FROM code_dependency_edges WHERE source_id < '0';\r\n"
    "DELETE FROM code_symbols WHERE file_path < '0';\r\n"
    "DELETE FROM code_references\r\n"
    "WHERE file_id IN (SELECT rowid FROM code_files WHERE path < '0');\r\n"
    "DELETE FROM code_diagnostics WHERE file_path < '0';\r\n"
    "DELETE FROM markdown_sections WHERE file_path < '0';\r\n"
    "DELETE FROM code_files WHERE path < '0';";

/// The statements that remove one file's facts, prepared once per call.
class FileFactsEraser {
 public:
  explicit FileFactsEraser(Connection& connection) {
    for (std::string_view sql :
         {kDeleteEdgesFromSymbols, kDeleteEdgesToSymbols, kDeleteSymbols, kDeleteReferences,
          kDeleteDiagnostics, kDeleteSections, kDeleteFileEdges}) {
      statements_.push_back(connection.Prepare(sql));
    }
  }

  /// Everything stored for the file except its code_files row.
  void Erase(const std::string& file_key) {
    for (Statement& statement : statements_) statement.BindAt(1, file_key).Run();
  }

 private:
  std::vector<Statement> statements_;
};

/// The insert statements of a save, prepared once and rebound per row.
class DocumentWriter {
 public:
  explicit DocumentWriter(Connection& connection)
      : file_(connection.Prepare(kInsertFile)),
        symbol_(connection.Prepare(kInsertSymbol)),
        reference_(connection),
        edge_(connection),
        diagnostic_(connection.Prepare(kInsertDiagnostic)),
        section_(connection.Prepare(kInsertSection)) {}

  void Write(const CodeStructureDocument& document, const ProjectKeys& keys,
             const std::string& file_key) {
    const auto& file = document.file;
    RowBinder(file_)
        .Add(file_key)
        .Add(file.project_root)
        .Add(file.path)
        .Add(file.language)
        .Add(file.content_hash)
        .Add(file.size_bytes)
        .Add(ToStorageTime(file.indexed_at))
        .Add(document.provenance.provider_id.str())
        .Add(document.provenance.provider_version.str())
        .Add(document.provenance.query_version.str())
        .Add(document.provenance.fact_kind.str())
        .Add(document.provenance.confidence)
        .Add(document.frontmatter_yaml)
        .Add(document.plain_text)
        .Add(file.git_blob_oid)
        .Add(file.mtime_ms);
    int64_t file_id = file_.ScalarInt64();
    for (const CodeSymbol& symbol : document.symbols) {
      RowBinder(symbol_)
          .Add(keys.Key(symbol.id))
          .Add(keys.Key(symbol.file_path.str()))
          .Add(symbol.language)
          .Add(symbol.name)
          .Add(symbol.kind)
          .Add(keys.Key(symbol.parent_id))
          .Add(symbol.span)
          .Add(symbol.provenance)
          .Run();
    }
    for (const CodeReference& reference : document.references) {
      reference_.Write(file_id, file.relative_path, keys, reference);
    }
    for (const CodeDependencyEdge& edge : document.dependency_edges) edge_.Write(keys, edge);
    for (const CodeDiagnostic& diagnostic : document.diagnostics) {
      RowBinder(diagnostic_)
          .Add(keys.Key(diagnostic.id))
          .Add(keys.Key(diagnostic.file_path.str()))
          .Add(diagnostic.severity)
          .Add(diagnostic.code)
          .Add(diagnostic.message)
          .Add(diagnostic.span)
          .Add(diagnostic.provenance)
          .Run();
    }
    for (const MarkdownSection& section : document.sections) {
      RowBinder(section_)
          .Add(keys.Key(section.id))
          .Add(keys.Key(section.file_path.str()))
          .Add(section.heading_level)
          .Add(section.heading_text)
          .Add(section.heading_path)
          .Add(section.start_line)
          .Add(section.end_line)
          .Add(section.start_byte)
          .Add(section.end_byte)
          .Add(section.text)
          .Add(section.plain_text)
          .Add(section.provenance)
          .Run();
    }
  }

 private:
  Statement file_;
  Statement symbol_;
  ReferenceRowWriter reference_;
  EdgeRowWriter edge_;
  Statement diagnostic_;
  Statement section_;
};

/// Runs `work` inside one immediate transaction: the write lock is taken
/// before anything is written, and any failure, cancellation included,
/// rolls back everything `work` did.
template <typename Work>
void InImmediateTransaction(Connection& connection, Work&& work) {
  connection.ExecuteScript("BEGIN IMMEDIATE;");
  try {
    work();
    connection.ExecuteScript("COMMIT;");
  } catch (...) {
    connection.RollbackQuietly();
    throw;
  }
}

/// Replaces what the database holds of each document's file by the
/// document, inside the caller's transaction.
void WriteDocuments(Connection& connection, std::span<const CodeStructureDocument> documents) {
  // An index written in an earlier key form is dropped whole as soon as
  // anything is saved in this one, never mixed with it.
  if (connection.Prepare(kSelectEarlierForm).Step()) {
    connection.ExecuteScript(kDeleteEarlierForm);
  }
  FileFactsEraser eraser(connection);
  DocumentWriter writer(connection);
  std::unordered_map<std::string_view, ProjectKeys> projects;
  for (const CodeStructureDocument& document : documents) {
    std::string_view root = document.file.project_root;
    auto project = projects.find(root);
    if (project == projects.end()) {
      project = projects.emplace(root, ProjectKeys::FindOrAssign(connection, root)).first;
    }
    const ProjectKeys& keys = project->second;
    std::string file_key = keys.Key(document.file.relative_path);
    eraser.Erase(file_key);
    writer.Write(document, keys, file_key);
  }
}

FileIndexState ReadFileState(const Statement& row) {
  return FileIndexState{.absolute_path = row.Text(0),
                        .git_blob_oid = row.OptionalText(1),
                        .mtime_ms = row.Int64(2),
                        .size_bytes = row.Int64(3)};
}

}  // namespace

bool SqliteCodeIndexRepository::Run(const Frame& frame, const std::stop_token& stop,
                                    const std::function<void(Connection&)>& work,
                                    std::unique_ptr<Connection>* kept, std::string* reason) const {
  try {
    std::unique_ptr<Connection> connection;
    if (kept != nullptr) connection = std::move(*kept);
    auto gate = schema_.Init(stop);
    if (!gate.IsOk()) {
      common::Log(common::LogLevel::kWarning, kLogCategory,
                  std::string(frame.gate_failure) + gate.Error().message);
      if (reason != nullptr) *reason = gate.Error().message;
      return false;
    }
    if (connection) {
      connection->UseFor(stop, {});
    } else {
      connection = std::make_unique<Connection>(
          Connection::Open(options_.DatabasePath(), OpenMode::kReadWriteCreate, stop));
    }
    work(*connection);
    if (kept != nullptr) *kept = std::move(connection);
    return true;
  } catch (const std::exception& failure) {
    if (!StorageFailure::IsExpected(failure)) throw;
    common::Log(common::LogLevel::kWarning, kLogCategory,
                std::string(frame.storage_failure) + "\n" + failure.what());
    if (reason != nullptr) *reason = failure.what();
    return false;
  }
}

std::optional<std::string> SqliteCodeIndexRepository::StorageProblem(std::stop_token stop) const {
  std::optional<std::string> problem;
  {
    std::lock_guard lock(save_mutex_);
    problem = save_failure_;
  }
  if (!problem) {
    auto gate = schema_.Init(stop);
    if (gate.IsOk()) return std::nullopt;
    problem = gate.Error().message;
  }
  // One line: a database error may carry its statement on further lines.
  std::string line = "cannot write " + options_.DatabasePath() + ": " + *problem;
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

void SqliteCodeIndexRepository::SaveDocuments(std::span<const CodeStructureDocument> documents,
                                              std::stop_token stop) const {
  Save(documents, stop, /*batch=*/false);
}

void SqliteCodeIndexRepository::SaveDocumentBatch(std::span<const CodeStructureDocument> documents,
                                                  std::stop_token stop) const {
  Save(documents, stop, /*batch=*/true);
  StartLogFold();
}

SqliteCodeIndexRepository::~SqliteCodeIndexRepository() { AwaitLogFold(); }

// The last save of an index run used to fold the whole log the batches had
// left, about 50,000 frames on the Python standard library: 0.65-0.77 s of
// a run, spent after the last file was parsed. Folded after each batch
// while the next is written, the last save folds about 0.26 s' worth
// (bench/code_index.sh).
void SqliteCodeIndexRepository::StartLogFold() const {
  std::lock_guard lock(fold_mutex_);
  if (fold_.valid() && fold_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  fold_ = std::async(std::launch::async, [this] {
    try {
      Connection::Open(options_.DatabasePath(), OpenMode::kReadWriteCreate).FoldLogPassively();
    } catch (const std::exception& failure) {
      // The log stays as it was, for the next fold.
      common::Log(common::LogLevel::kDebug, kLogCategory,
                  std::string("Could not fold the write-ahead log: ") + failure.what());
    }
  });
}

void SqliteCodeIndexRepository::AwaitLogFold() const {
  std::lock_guard lock(fold_mutex_);
  if (fold_.valid()) fold_.wait();
}

// A batch's connection is kept for the next save: its page cache then still
// holds the index pages every batch writes to, instead of reading them back
// and allocating its cache anew. On the Python standard library a cold
// index ran in 0.91 of the time with a connection per batch, and peaked at
// 173 MB instead of 216 MB (bench/code_index.sh).
void SqliteCodeIndexRepository::Save(std::span<const CodeStructureDocument> documents,
                                     const std::stop_token& stop, bool batch) const {
  static constexpr Frame kFrame{kIndexGateFailure, "Failed to save code index documents"};
  std::lock_guard lock(save_mutex_);
  std::string reason;
  const bool saved = Run(
      kFrame, stop,
      [&](Connection& connection) {
        connection.ExecuteScript(kSaveCacheSize);
        connection.CheckpointAfter(kBatchLogFrames);
        // The batches of a run follow one another at once; a `drov -c` that
        // found the database busy would otherwise wait for the whole run.
        connection.GiveWayToWaitingWriters(kGiveWayAtMost);
        InImmediateTransaction(connection, [&] {
          connection.ExecuteScript(SqliteSchema::CodeIndexLookupIndexScript());
          if (batch && !connection.Prepare(kSelectAnyReference).Step()) {
            connection.ExecuteScript(kDropReferenceTargetIndex);
          }
          WriteDocuments(connection, documents);
        });
        if (batch) return;
        // The last save's other work comes in steps of their own, each after
        // the writers that wait: one long transaction held a wrapped run for
        // 1.4 s on Go's standard library. The target index is built in one
        // sorted pass; the log is folded without blocking writers, and only
        // the little that is left then under a lock, to empty it.
        connection.GiveWayToWaitingWriters(kGiveWayAtMost);
        InImmediateTransaction(connection,
                               [&] { connection.ExecuteScript(kCreateReferenceTargetIndex); });
        AwaitLogFold();
        connection.FoldLogPassively();
        connection.ExecuteScript("PRAGMA wal_checkpoint(TRUNCATE);");
      },
      &batch_connection_, &reason);
  if (!saved && !save_failure_) save_failure_ = reason;
  if (!batch) batch_connection_.reset();
}

void SqliteCodeIndexRepository::SaveProviderHealth(std::span<const CodeProviderHealth> health,
                                                   std::stop_token stop) const {
  static constexpr Frame kFrame{kHealthGateFailure, "Failed to save code provider health"};
  Run(kFrame, stop, [&](Connection& connection) {
    Statement insert = connection.Prepare(kInsertHealth);
    for (const CodeProviderHealth& entry : health) {
      RowBinder(insert)
          .Add(entry.provider_id)
          .Add(entry.status)
          .Add(entry.message)
          .Add(ToStorageTime(entry.checked_at))
          .Run();
    }
  });
}

namespace {

// The mark of an unfinished index run: a key of the database's own key and
// value table, one per project root, present from a run's first write until
// it finishes.
constexpr std::string_view kIndexRunKeyPrefix = "code-index-run:";
constexpr std::string_view kMarkIndexRun =
    "INSERT OR REPLACE INTO schema_metadata (key, value) VALUES (@key, @value)";
constexpr std::string_view kClearIndexRun = "DELETE FROM schema_metadata WHERE key = @key";
constexpr std::string_view kSelectIndexRun = "SELECT value FROM schema_metadata WHERE key = @key";

}  // namespace

void SqliteCodeIndexRepository::MarkIndexRun(std::string_view project_root,
                                             const std::optional<std::string>& started,
                                             std::stop_token stop) const {
  static constexpr Frame kFrame{kIndexGateFailure, "Failed to mark the code index run"};
  std::string key = std::string(kIndexRunKeyPrefix) + std::string(project_root);
  Run(kFrame, stop, [&](Connection& connection) {
    Statement statement = connection.Prepare(started ? kMarkIndexRun : kClearIndexRun);
    statement.Bind("@key", key);
    if (started) statement.Bind("@value", *started);
    statement.Step();
  });
}

std::optional<std::string> SqliteCodeIndexRepository::UnfinishedIndexRun(
    std::string_view project_root, std::stop_token stop) const {
  static constexpr Frame kFrame{kIndexGateFailure, "Failed to query the code index run"};
  std::optional<std::string> started;
  Run(kFrame, stop, [&](Connection& connection) {
    Statement select = connection.Prepare(kSelectIndexRun);
    select.Bind("@key", std::string(kIndexRunKeyPrefix) + std::string(project_root));
    if (select.Step()) started = select.Text(0);
  });
  return started;
}

std::unordered_map<std::string, FileIndexState> SqliteCodeIndexRepository::QueryFileStates(
    std::string_view project_root, std::stop_token stop) const {
  static constexpr Frame kFrame{kIndexGateFailure, "Failed to query file states"};
  std::unordered_map<std::string, FileIndexState> states;
  Run(kFrame, stop, [&](Connection& connection) {
    std::unordered_map<std::string, FileIndexState> read;
    Statement select = connection.Prepare(kSelectFileStates);
    select.Bind("@projectRoot", project_root);
    while (select.Step()) {
      FileIndexState state = ReadFileState(select);
      std::string key = state.absolute_path;
      read.insert_or_assign(std::move(key), std::move(state));
    }
    states = std::move(read);
  });
  return states;
}

std::optional<FileIndexState> SqliteCodeIndexRepository::QueryFileState(
    std::string_view project_root, std::string_view absolute_path, std::stop_token stop) const {
  static constexpr Frame kFrame{kIndexGateFailure, "Failed to query file state"};
  std::optional<FileIndexState> state;
  Run(kFrame, stop, [&](Connection& connection) {
    Statement select = connection.Prepare(kSelectFileState);
    select.Bind("@absolutePath", absolute_path).Bind("@projectRoot", project_root);
    if (select.Step()) state = ReadFileState(select);
  });
  return state;
}

void SqliteCodeIndexRepository::DeleteFile(std::string_view project_root,
                                           std::string_view absolute_path,
                                           std::stop_token stop) const {
  static constexpr Frame kFrame{kIndexGateFailure, "Failed to delete file from code index"};
  Run(kFrame, stop, [&](Connection& connection) {
    // Looked up before the transaction: an unknown file takes no write lock.
    std::optional<std::string> file_key = connection.Prepare(kSelectFilePath)
                                              .Bind("@absolutePath", absolute_path)
                                              .Bind("@projectRoot", project_root)
                                              .ScalarText();
    if (!file_key) return;
    InImmediateTransaction(connection, [&] {
      FileFactsEraser(connection).Erase(*file_key);
      connection.Prepare(kDeleteFileRow).Bind("@path", *file_key).Run();
    });
  });
}

}  // namespace drov::infrastructure::code_intelligence

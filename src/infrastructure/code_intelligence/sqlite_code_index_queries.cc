// The read side of SqliteCodeIndexRepository. Every query is one fixed
// statement: a filter whose value is absent is bound as NULL and switched off
// inside the statement, so no SQL is put together at run time. "Begins with"
// and "contains" use LIKE without escaping, so "%" and "_" in a value act as
// wildcards and ASCII letters match in either case; that is how the filters
// are documented to match.

#include <string>
#include <unordered_set>
#include <utility>

#include "common/text.h"
#include "infrastructure/code_intelligence/code_index_keys.h"
#include "infrastructure/code_intelligence/code_index_rows.h"
#include "infrastructure/code_intelligence/code_fact_rows.h"
#include "infrastructure/code_intelligence/sqlite_code_index_repository.h"
#include "infrastructure/storage/sqlite/sqlite_connection.h"
#include "infrastructure/storage/storage_values.h"

namespace drov::infrastructure::code_intelligence {

using sdk::code_intelligence::CodeDependencyEdge;
using sdk::code_intelligence::CodeDiagnostic;
using sdk::code_intelligence::CodeFileIdentity;
using sdk::code_intelligence::CodeGraphQuery;
using sdk::code_intelligence::CodeGraphResult;
using sdk::code_intelligence::CodeReference;
using sdk::code_intelligence::CodeStructureDocument;
using sdk::code_intelligence::CodeSymbol;
using sdk::code_intelligence::CodeSymbolQuery;
using sdk::code_intelligence::ImmutableList;
using sdk::code_intelligence::MarkdownSection;
using storage::sqlite::Connection;
using storage::sqlite::Statement;

namespace {

constexpr std::string_view kIndexGateFailure = "Failed to initialize code index storage: ";

// The stored keys of one project lie in [@lower, @upper) (ProjectKeys), and
// "@lower" is the prefix that a key's project-relative part follows, so
// substr(key, length(@lower) + 1) is the value as the caller knows it.

// Each table's select list in the order its row reader reads it, spelled
// once for all the statements that read that table.
constexpr std::string_view kNextLine = ",\r\n    ";

constexpr std::string_view kSymbolColumns = "SELECT id, file_path, language, name, kind, parent_id,\r\n    ";
constexpr std::string_view kFromSymbols = "\r\nFROM code_symbols\r\n";
constexpr std::string_view kSelectSymbols =
    JoinedText<kSymbolColumns, kSpanColumns, kNextLine, kProvenanceColumns, kFromSymbols>::kText;

constexpr std::string_view kDiagnosticColumns = "SELECT id, file_path, severity, code, message,\r\n    ";
constexpr std::string_view kFromDiagnostics = "\r\nFROM code_diagnostics\r\n";
constexpr std::string_view kSelectDiagnostics =
    JoinedText<kDiagnosticColumns, kSpanColumns, kNextLine, kProvenanceColumns, kFromDiagnostics>::kText;

constexpr std::string_view kSectionColumns =
    "SELECT id, file_path, heading_level, heading_text, heading_path,\r\n"
    "    start_line, end_line, start_byte, end_byte, text, plain_text,\r\n    ";
constexpr std::string_view kFromSections = "\r\nFROM markdown_sections\r\n";

// Every fact of one kind that one file holds, in the order of the text.
constexpr std::string_view kOfFile = "WHERE file_path = @filePath\r\nORDER BY start_byte";

// The answer limits (kMax…PerAnswer) are written into the statements; a
// query whose answer is full counts what it matches with the same filters.
constexpr std::string_view kCountRows = "SELECT COUNT(*)\r\n";

constexpr std::string_view kSymbolFilters =
    "WHERE file_path >= @lower AND file_path < @upper\r\n"
    "  AND (@query IS NULL OR name LIKE '%' || @query || '%')\r\n"
    "  AND (@path IS NULL OR substr(file_path, length(@lower) + 1) LIKE @path || '%')\r\n"
    "  AND (@kind IS NULL OR kind = @kind)\r\n";
constexpr std::string_view kSymbolOrder = "ORDER BY file_path, start_byte\r\nLIMIT 500";
static_assert(kSymbolOrder.ends_with("500") && sdk::code_intelligence::kMaxSymbolsPerAnswer == 500);
constexpr std::string_view kQuerySymbols =
    JoinedText<kSelectSymbols, kSymbolFilters, kSymbolOrder>::kText;
constexpr std::string_view kCountSymbols =
    JoinedText<kCountRows, kFromSymbols, kSymbolFilters>::kText;

constexpr std::string_view kById = "WHERE id = @id";
constexpr std::string_view kQuerySymbolById = JoinedText<kSelectSymbols, kById>::kText;

constexpr std::string_view kQuerySymbolsForFile = JoinedText<kSelectSymbols, kOfFile>::kText;

// Edges have no file column; every endpoint id carries the project, and an
// edge belongs to the project of its source. Kinds sort by their rank, an
// edge without a span first within its group.
constexpr std::string_view kEdgeFilters =
    "WHERE e.source_id >= @lower AND e.source_id < @upper\r\n"
    "  AND (@symbol IS NULL OR e.source_id = @symbol OR e.target_id = @symbol)\r\n"
    "  AND (@path IS NULL OR substr(e.source_id, length(@lower) + 1) LIKE @path || '%'\r\n"
    "       OR substr(e.target_id, length(@lower) + 1) LIKE @path || '%')\r\n"
    "  AND (@edgeKind IS NULL OR c.kind = @edgeKind)\r\n"
    "  AND (@from IS NULL OR e.source_id = @from)\r\n"
    "  AND (@to IS NULL OR e.target_id = @toKey OR e.target_name = @to)\r\n"
    "  AND (@callers IS NULL OR (c.kind = 'calls' AND (e.target_id = @callersKey OR e.target_name "
    "= "
    "@callers)))\r\n"
    "  AND (@callees IS NULL OR (c.kind = 'calls' AND e.source_id = @callees))\r\n";
constexpr std::string_view kEdgeOrder =
    "ORDER BY CASE c.kind\r\n"
    "    WHEN 'imports' THEN 0 WHEN 'inherits' THEN 1 WHEN 'implements' THEN 2\r\n"
    "    WHEN 'overrides' THEN 3 WHEN 'contains' THEN 4 WHEN 'calls' THEN 5 ELSE 6 END,\r\n"
    "  c.kind, e.source_id, e.target_id, e.start_byte\r\n"
    "LIMIT 1000";
static_assert(kEdgeOrder.ends_with("1000") && sdk::code_intelligence::kMaxEdgesPerAnswer == 1000);
constexpr std::string_view kQueryEdges =
    JoinedText<kSelectEdgeRows, kEdgeFilters, kEdgeOrder>::kText;
constexpr std::string_view kFromEdges =
    "FROM code_dependency_edges AS e\r\nJOIN code_edge_classes AS c ON c.id = e.class_id\r\n";
constexpr std::string_view kCountEdges = JoinedText<kCountRows, kFromEdges, kEdgeFilters>::kText;

constexpr std::string_view kReferenceFilters =
    "WHERE r.target = @target\r\n"
    "  AND f.path >= @lower AND f.path < @upper\r\n"
    "  AND (@path IS NULL OR substr(f.path, length(@lower) + 1) LIKE @path || '%')\r\n";
constexpr std::string_view kReferenceOrder = "ORDER BY f.path, r.start_byte\r\nLIMIT 1000";
static_assert(kReferenceOrder.ends_with("1000") &&
              sdk::code_intelligence::kMaxReferencesPerAnswer == 1000);
constexpr std::string_view kQueryReferences =
    JoinedText<kSelectReferenceRows, kReferenceFilters, kReferenceOrder>::kText;
constexpr std::string_view kFromReferences =
    "FROM code_references AS r\r\nJOIN code_files AS f ON f.rowid = r.file_id\r\n";
constexpr std::string_view kCountReferences =
    JoinedText<kCountRows, kFromReferences, kReferenceFilters>::kText;

constexpr std::string_view kReferencesOfFile =
    "WHERE r.file_id = (SELECT rowid FROM code_files WHERE path = @filePath)\r\n"
    "ORDER BY r.start_byte";
constexpr std::string_view kQueryReferencesForFile =
    JoinedText<kSelectReferenceRows, kReferencesOfFile>::kText;

constexpr std::string_view kDiagnosticFilters =
    "WHERE file_path >= @lower AND file_path < @upper\r\n";
constexpr std::string_view kDiagnosticOrder = "ORDER BY file_path, start_byte\r\nLIMIT 500";
static_assert(kDiagnosticOrder.ends_with("500") &&
              sdk::code_intelligence::kMaxDiagnosticsPerAnswer == 500);
constexpr std::string_view kQueryDiagnostics =
    JoinedText<kSelectDiagnostics, kDiagnosticFilters, kDiagnosticOrder>::kText;
constexpr std::string_view kCountDiagnostics =
    JoinedText<kCountRows, kFromDiagnostics, kDiagnosticFilters>::kText;

constexpr std::string_view kQueryDiagnosticsForFile = JoinedText<kSelectDiagnostics, kOfFile>::kText;

constexpr std::string_view kQuerySectionsForFile =
    JoinedText<kSectionColumns, kProvenanceColumns, kFromSections, kOfFile>::kText;

constexpr std::string_view kMarkdownDocumentColumns =
    "SELECT path, project_root, absolute_path, language, content_hash, size_bytes, indexed_at,\r\n    ";
constexpr std::string_view kMarkdownDocumentRest =
    ",\r\n    frontmatter_yaml, plain_text\r\n"
    "FROM code_files\r\n"
    "WHERE path = @path AND language = 'markdown'\r\n"
    "LIMIT 1";
constexpr std::string_view kQueryMarkdownDocument =
    JoinedText<kMarkdownDocumentColumns, kProvenanceColumns, kMarkdownDocumentRest>::kText;

/// Binds the project's key range of a statement that selects by project.
void BindProject(Statement& statement, const ProjectKeys& keys) {
  statement.Bind("@lower", keys.LowerBound()).Bind("@upper", keys.UpperBound());
}

CodeSymbol ReadSymbol(const Statement& row, const ProjectKeys& keys) {
  RowReader read(row);
  CodeSymbol symbol;
  symbol.id = keys.Value(read.Text());
  symbol.file_path = keys.Value(read.Text());
  symbol.language = read.Text();
  symbol.name = read.Text();
  symbol.kind = read.Text();
  symbol.parent_id = keys.Value(read.OptionalText());
  symbol.span = read.Span();
  symbol.provenance = read.Provenance();
  return symbol;
}

CodeDiagnostic ReadDiagnostic(const Statement& row, const ProjectKeys& keys) {
  RowReader read(row);
  CodeDiagnostic diagnostic;
  diagnostic.id = keys.Value(read.Text());
  diagnostic.file_path = keys.Value(read.Text());
  diagnostic.severity = read.Text();
  diagnostic.code = read.Text();
  diagnostic.message = read.Text();
  diagnostic.span = read.OptionalSpan();
  diagnostic.provenance = read.Provenance();
  return diagnostic;
}

MarkdownSection ReadSection(const Statement& row, const ProjectKeys& keys) {
  RowReader read(row);
  MarkdownSection section;
  section.id = keys.Value(read.Text());
  section.file_path = keys.Value(read.Text());
  section.heading_level = read.Int32();
  section.heading_text = read.Text();
  section.heading_path = read.Text();
  section.heading_anchor = SqliteCodeIndexRepository::ToAnchor(section.heading_text);
  section.start_line = read.Int32();
  section.end_line = read.Int32();
  section.start_byte = read.Int32();
  section.end_byte = read.Int32();
  section.text = read.OptionalText();
  section.plain_text = read.OptionalText();
  section.provenance = read.Provenance();
  return section;
}

/// The code_files row of a Markdown file as a document without facts. The
/// git blob id and modification time are not read back.
CodeStructureDocument ReadMarkdownDocument(const Statement& row, const ProjectKeys& keys) {
  RowReader read(row);
  CodeStructureDocument document;
  CodeFileIdentity& file = document.file;
  file.relative_path = keys.Value(read.Text());
  file.project_root = read.Text();
  file.path = read.Text();
  file.language = read.Text();
  file.content_hash = read.Text();
  file.size_bytes = read.Int64();
  file.indexed_at = storage::ParseStorageTime(read.Text());
  file.git_blob_oid = std::nullopt;
  file.mtime_ms = 0;
  document.provenance = read.Provenance();
  document.frontmatter_yaml = read.OptionalText();
  document.plain_text = read.OptionalText();
  return document;
}

/// Every row of `statement` read with `read_row`.
template <typename T, typename ReadRow>
std::vector<T> ReadAll(Statement& statement, const ProjectKeys& keys, ReadRow read_row) {
  std::vector<T> rows;
  while (statement.Step()) rows.push_back(read_row(statement, keys));
  return rows;
}

template <typename T, typename ReadRow>
std::vector<T> ReadFileRows(Connection& connection, std::string_view sql, const ProjectKeys& keys,
                            const std::string& file_key, ReadRow read_row) {
  Statement statement = connection.Prepare(sql);
  statement.Bind("@filePath", file_key);
  return ReadAll<T>(statement, keys, read_row);
}

/// Which parts a graph query asks for: edges, references, or both.
std::pair<bool, bool> GraphParts(const CodeGraphQuery& query) {
  bool asks_references = query.references && !common::IsNullOrWhiteSpace(*query.references);
  // A question about the references of a name asks for edges only with a
  // filter of its own: otherwise the first edges of the whole index would
  // follow, none of them about that name. A path scopes the references.
  bool asks_edges = !asks_references || query.symbol_id || query.edge_kind || query.from ||
                    query.to || query.callers || query.callees;
  return {asks_edges, asks_references};
}

/// Binds the project and the filters of an edge statement.
void BindEdgeFilters(Statement& statement, const ProjectKeys& keys, const CodeGraphQuery& query) {
  BindProject(statement, keys);
  statement.Bind("@symbol", keys.Key(query.symbol_id))
      .Bind("@path", query.path)
      .Bind("@edgeKind", query.edge_kind)
      .Bind("@from", keys.Key(query.from))
      .Bind("@to", query.to)
      .Bind("@toKey", keys.Key(query.to))
      .Bind("@callers", query.callers)
      .Bind("@callersKey", keys.Key(query.callers))
      .Bind("@callees", keys.Key(query.callees));
}

/// The single number a COUNT statement gives.
int64_t CountOf(Statement& statement) {
  statement.Step();
  return RowReader(statement).Int64();
}

/// The symbol ids at the ends of `edges`: every source in edge order, then
/// every target; only symbol ids, each once, at its first position.
std::vector<std::string> EndpointSymbolIds(const std::vector<CodeDependencyEdge>& edges) {
  std::vector<std::string> ids;
  std::unordered_set<std::string_view> seen;
  auto take = [&](const std::string& id) {
    if (id.starts_with("sym_") && seen.insert(id).second) ids.push_back(id);
  };
  for (const CodeDependencyEdge& edge : edges) take(edge.source_id);
  for (const CodeDependencyEdge& edge : edges) take(edge.target_id);
  return ids;
}

}  // namespace

std::vector<CodeSymbol> SqliteCodeIndexRepository::QuerySymbols(std::string_view project_root,
                                                                const CodeSymbolQuery& query,
                                                                std::stop_token stop) const {
  static constexpr Frame kFrame{kIndexGateFailure, "Failed to query code symbols"};
  std::vector<CodeSymbol> symbols;
  Run(kFrame, stop, [&](Connection& connection) {
    std::optional<ProjectKeys> project = ProjectKeys::Find(connection, project_root);
    if (!project) return;
    const ProjectKeys& keys = *project;
    Statement select = connection.Prepare(kQuerySymbols);
    BindProject(select, keys);
    select.Bind("@query", query.query).Bind("@path", query.path).Bind("@kind", query.kind);
    symbols = ReadAll<CodeSymbol>(select, keys, ReadSymbol);
  });
  return symbols;
}

CodeGraphResult SqliteCodeIndexRepository::QueryGraph(std::string_view project_root,
                                                      const CodeGraphQuery& query,
                                                      std::stop_token stop) const {
  static constexpr Frame kFrame{kIndexGateFailure, "Failed to query code graph"};
  CodeGraphResult result;
  Run(kFrame, stop, [&](Connection& connection) {
    std::optional<ProjectKeys> project = ProjectKeys::Find(connection, project_root);
    if (!project) return;
    const ProjectKeys& keys = *project;
    auto [asks_edges, asks_references] = GraphParts(query);
    std::vector<CodeDependencyEdge> edges;
    if (asks_edges) {
      // The store answers one hop: query.depth is not consulted.
      Statement select = connection.Prepare(kQueryEdges);
      BindEdgeFilters(select, keys, query);
      edges = ReadAll<CodeDependencyEdge>(select, keys, ReadEdgeRow);
    }

    std::vector<CodeReference> references;
    if (asks_references) references = QueryReferences(connection, keys, *query.references, query.path);

    // An id without a row (a target never indexed, or a symbol of a file
    // indexed again since) is left out.
    std::vector<CodeSymbol> symbols;
    Statement lookup = connection.Prepare(kQuerySymbolById);
    for (const std::string& id : EndpointSymbolIds(edges)) {
      lookup.BindAt(1, keys.Key(id));
      if (lookup.Step()) symbols.push_back(ReadSymbol(lookup, keys));
      lookup.Reset();
    }
    result = CodeGraphResult{.symbols = ImmutableList<CodeSymbol>(std::move(symbols)),
                             .edges = ImmutableList<CodeDependencyEdge>(std::move(edges)),
                             .references = ImmutableList<CodeReference>(std::move(references))};
  });
  return result;
}

std::vector<CodeDiagnostic> SqliteCodeIndexRepository::QueryDiagnostics(
    std::string_view project_root, std::stop_token stop) const {
  static constexpr Frame kFrame{kIndexGateFailure, "Failed to query code diagnostics"};
  std::vector<CodeDiagnostic> diagnostics;
  Run(kFrame, stop, [&](Connection& connection) {
    std::optional<ProjectKeys> project = ProjectKeys::Find(connection, project_root);
    if (!project) return;
    const ProjectKeys& keys = *project;
    Statement select = connection.Prepare(kQueryDiagnostics);
    BindProject(select, keys);
    diagnostics = ReadAll<CodeDiagnostic>(select, keys, ReadDiagnostic);
  });
  return diagnostics;
}

std::optional<int64_t> SqliteCodeIndexRepository::CountSymbols(std::string_view project_root,
                                                               const CodeSymbolQuery& query,
                                                               std::stop_token stop) const {
  static constexpr Frame kFrame{kIndexGateFailure, "Failed to count code symbols"};
  std::optional<int64_t> total;
  Run(kFrame, stop, [&](Connection& connection) {
    std::optional<ProjectKeys> project = ProjectKeys::Find(connection, project_root);
    if (!project) return;
    Statement count = connection.Prepare(kCountSymbols);
    BindProject(count, *project);
    count.Bind("@query", query.query).Bind("@path", query.path).Bind("@kind", query.kind);
    total = CountOf(count);
  });
  return total;
}

std::optional<sdk::code_intelligence::CodeGraphTotals> SqliteCodeIndexRepository::CountGraph(
    std::string_view project_root, const CodeGraphQuery& query, std::stop_token stop) const {
  static constexpr Frame kFrame{kIndexGateFailure, "Failed to count code graph"};
  std::optional<sdk::code_intelligence::CodeGraphTotals> totals;
  Run(kFrame, stop, [&](Connection& connection) {
    std::optional<ProjectKeys> project = ProjectKeys::Find(connection, project_root);
    if (!project) return;
    const ProjectKeys& keys = *project;
    auto [asks_edges, asks_references] = GraphParts(query);
    sdk::code_intelligence::CodeGraphTotals counted;
    if (asks_edges) {
      Statement count = connection.Prepare(kCountEdges);
      BindEdgeFilters(count, keys, query);
      counted.edges = CountOf(count);
    }
    if (asks_references) {
      Statement count = connection.Prepare(kCountReferences);
      BindProject(count, keys);
      count.Bind("@target", *query.references).Bind("@path", query.path);
      counted.references = CountOf(count);
    }
    totals = counted;
  });
  return totals;
}

std::optional<int64_t> SqliteCodeIndexRepository::CountDiagnostics(std::string_view project_root,
                                                                   std::stop_token stop) const {
  static constexpr Frame kFrame{kIndexGateFailure, "Failed to count code diagnostics"};
  std::optional<int64_t> total;
  Run(kFrame, stop, [&](Connection& connection) {
    std::optional<ProjectKeys> project = ProjectKeys::Find(connection, project_root);
    if (!project) return;
    Statement count = connection.Prepare(kCountDiagnostics);
    BindProject(count, *project);
    total = CountOf(count);
  });
  return total;
}

std::optional<CodeStructureDocument> SqliteCodeIndexRepository::QueryMarkdown(
    std::string_view project_root, std::string_view relative_path, std::stop_token stop) const {
  static constexpr Frame kFrame{kIndexGateFailure, "Failed to query markdown document"};
  std::optional<CodeStructureDocument> document;
  Run(kFrame, stop, [&](Connection& connection) {
    std::optional<ProjectKeys> project = ProjectKeys::Find(connection, project_root);
    if (!project) return;
    const ProjectKeys& keys = *project;
    std::string file_key = keys.Key(relative_path);
    Statement select = connection.Prepare(kQueryMarkdownDocument);
    select.Bind("@path", file_key);
    if (!select.Step()) return;
    CodeStructureDocument found = ReadMarkdownDocument(select, keys);
    found.symbols = ImmutableList<CodeSymbol>(QuerySymbolsForFile(connection, keys, file_key));
    found.references =
        ImmutableList<CodeReference>(QueryReferencesForFile(connection, keys, file_key));
    found.diagnostics =
        ImmutableList<CodeDiagnostic>(QueryDiagnosticsForFile(connection, keys, file_key));
    found.sections =
        ImmutableList<MarkdownSection>(QuerySectionsForFile(connection, keys, file_key));
    document = std::move(found);
  });
  return document;
}

std::vector<MarkdownSection> SqliteCodeIndexRepository::QueryMarkdownSections(
    std::string_view project_root, std::string_view relative_path, std::stop_token stop) const {
  static constexpr Frame kFrame{kIndexGateFailure, "Failed to query markdown sections"};
  std::vector<MarkdownSection> sections;
  Run(kFrame, stop, [&](Connection& connection) {
    std::optional<ProjectKeys> project = ProjectKeys::Find(connection, project_root);
    if (!project) return;
    const ProjectKeys& keys = *project;
    sections = QuerySectionsForFile(connection, keys, keys.Key(relative_path));
  });
  return sections;
}

std::vector<CodeReference> SqliteCodeIndexRepository::QueryReferences(
    Connection& connection, const ProjectKeys& keys, std::string_view target,
    const std::optional<std::string>& path_prefix) {
  Statement select = connection.Prepare(kQueryReferences);
  BindProject(select, keys);
  select.Bind("@target", target).Bind("@path", path_prefix);
  return ReadAll<CodeReference>(select, keys, ReadReferenceRow);
}

std::vector<CodeSymbol> SqliteCodeIndexRepository::QuerySymbolsForFile(
    Connection& connection, const ProjectKeys& keys, const std::string& file_key) {
  return ReadFileRows<CodeSymbol>(connection, kQuerySymbolsForFile, keys, file_key, ReadSymbol);
}

std::vector<CodeReference> SqliteCodeIndexRepository::QueryReferencesForFile(
    Connection& connection, const ProjectKeys& keys, const std::string& file_key) {
  return ReadFileRows<CodeReference>(connection, kQueryReferencesForFile, keys, file_key,
                                     ReadReferenceRow);
}

std::vector<CodeDiagnostic> SqliteCodeIndexRepository::QueryDiagnosticsForFile(
    Connection& connection, const ProjectKeys& keys, const std::string& file_key) {
  return ReadFileRows<CodeDiagnostic>(connection, kQueryDiagnosticsForFile, keys, file_key,
                                      ReadDiagnostic);
}

std::vector<MarkdownSection> SqliteCodeIndexRepository::QuerySectionsForFile(
    Connection& connection, const ProjectKeys& keys, const std::string& file_key) {
  return ReadFileRows<MarkdownSection>(connection, kQuerySectionsForFile, keys, file_key,
                                       ReadSection);
}

std::string SqliteCodeIndexRepository::ToAnchor(std::string_view heading_text) {
  std::string lowered = common::ToLowerInvariant(heading_text);
  std::u32string text = common::DecodeUtf8(common::Trim(lowered));
  std::string anchor;
  bool in_white_space = false;
  for (char32_t c : text) {
    if (common::IsWhiteSpace(c)) {
      if (!in_white_space) anchor.push_back('-');
      in_white_space = true;
      continue;
    }
    in_white_space = false;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
      anchor.push_back(static_cast<char>(c));
  }
  size_t first = anchor.find_first_not_of('-');
  if (first == std::string::npos) return {};
  size_t last = anchor.find_last_not_of('-');
  return anchor.substr(first, last - first + 1);
}

}  // namespace drov::infrastructure::code_intelligence

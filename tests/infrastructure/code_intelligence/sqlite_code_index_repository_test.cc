#include "infrastructure/code_intelligence/sqlite_code_index_repository.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stop_token>
#include <thread>

#include "common/cancellation.h"
#include "infrastructure/code_intelligence/code_pattern_extractor.h"
#include "common/log.h"
#include "infrastructure/storage/sqlite/sqlite_connection.h"
#include "infrastructure/storage/storage_test_support.h"
#include "infrastructure/storage/storage_values.h"
#include "test_support.h"

namespace drov::infrastructure::code_intelligence {
namespace {

using namespace std::chrono_literals;
using namespace sdk::code_intelligence;
using drov::testing::ExecSql;
using drov::testing::QueryColumn;
using drov::testing::QueryOne;
using drov::testing::RunProcess;
using drov::testing::TempDir;
using storage::DrovDataOptions;
using storage::SqliteSchemaInitializer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr char kAlpha[] = "/work/alpha";
constexpr char kBeta[] = "/work/beta";

const ProviderProvenance kRegex{.provider_id = "regex-fallback",
                                .provider_version = "1",
                                .query_version = "regex-1",
                                .fact_kind = "heuristic",
                                .confidence = 0.45};
const ProviderProvenance kMarkdown{.provider_id = "markdown",
                                   .provider_version = "1.0.0",
                                   .query_version = "markdown-1",
                                   .fact_kind = "syntactic",
                                   .confidence = 0.8};

SourceSpan At(int32_t start_byte, int32_t line = 1) {
  return SourceSpan{.start_line = line,
                    .start_column = start_byte + 1,
                    .end_line = line,
                    .end_column = start_byte + 4,
                    .start_byte = start_byte,
                    .end_byte = start_byte + 3};
}

CodeFileIdentity File(const std::string& root, const std::string& relative,
                      std::string language = "python") {
  return CodeFileIdentity{
      .project_root = root,
      .path = root + "/" + relative,
      .relative_path = relative,
      .language = std::move(language),
      .content_hash = std::string(64, 'a'),
      .size_bytes = 1234,
      .indexed_at = storage::ParseStorageTime("2026-01-02T03:04:05.5000000+00:00"),
      .git_blob_oid = std::nullopt,
      .mtime_ms = 1767322800000};
}

CodeSymbol Symbol(const std::string& file, std::string id, std::string name, int32_t start = 0,
                  std::string kind = "function") {
  return CodeSymbol{.id = std::move(id),
                    .file_path = file,
                    .language = "python",
                    .name = std::move(name),
                    .kind = std::move(kind),
                    .parent_id = std::nullopt,
                    .span = At(start),
                    .provenance = kRegex};
}

CodeReference Reference(const std::string& file, std::string id, std::string target,
                        int32_t start = 0) {
  return CodeReference{.id = std::move(id),
                       .file_path = file,
                       .kind = "call",
                       .target = std::move(target),
                       .span = At(start),
                       .provenance = kRegex};
}

CodeDependencyEdge Edge(std::string id, std::string source, std::string target, std::string kind,
                        std::optional<SourceSpan> span = At(0)) {
  return CodeDependencyEdge{.id = std::move(id),
                            .source_id = std::move(source),
                            .target_id = std::move(target),
                            .kind = std::move(kind),
                            .source_span = span,
                            .target_name = std::nullopt,
                            .target_resolution_status = "unresolved",
                            .provenance = kRegex};
}

CodeDiagnostic Diagnostic(const std::string& file, std::string id,
                          std::optional<SourceSpan> span = std::nullopt) {
  return CodeDiagnostic{.id = std::move(id),
                        .file_path = file,
                        .severity = "warning",
                        .code = "provider-fallback",
                        .message = "grammar failed",
                        .span = span,
                        .provenance = kRegex};
}

MarkdownSection Section(const std::string& file, std::string id, int32_t level, std::string heading,
                        std::string path, int32_t start) {
  return MarkdownSection{.id = std::move(id),
                         .file_path = file,
                         .heading_text = heading,
                         .heading_level = level,
                         .heading_path = std::move(path),
                         .heading_anchor = SqliteCodeIndexRepository::ToAnchor(heading),
                         .start_line = start + 1,
                         .end_line = start + 2,
                         .start_byte = start,
                         .end_byte = start + 10,
                         .text = "# " + heading + "\n",
                         .plain_text = heading,
                         .provenance = kMarkdown};
}

struct Facts {
  std::vector<CodeSymbol> symbols;
  std::vector<CodeReference> references;
  std::vector<CodeDependencyEdge> edges;
  std::vector<CodeDiagnostic> diagnostics;
  std::vector<MarkdownSection> sections;
};

CodeStructureDocument Document(CodeFileIdentity file, Facts facts = {}) {
  CodeStructureDocument document;
  document.file = std::move(file);
  document.provenance = document.file.language == "markdown" ? kMarkdown : kRegex;
  document.symbols = ImmutableList<CodeSymbol>(std::move(facts.symbols));
  document.references = ImmutableList<CodeReference>(std::move(facts.references));
  document.dependency_edges = ImmutableList<CodeDependencyEdge>(std::move(facts.edges));
  document.diagnostics = ImmutableList<CodeDiagnostic>(std::move(facts.diagnostics));
  document.sections = ImmutableList<MarkdownSection>(std::move(facts.sections));
  return document;
}

/// Sixteen hexadecimal digits after `prefix`, numbered.
std::string Id(const char* prefix, int n) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016x", n);
  return std::string(prefix) + digits;
}

template <typename T>
std::vector<std::string> Names(const std::vector<T>& values) {
  std::vector<std::string> names;
  for (const T& value : values) names.push_back(value.name);
  return names;
}

std::vector<std::string> EdgeIds(const ImmutableList<CodeDependencyEdge>& edges) {
  std::vector<std::string> ids;
  for (const auto& edge : edges) ids.push_back(edge.id);
  return ids;
}

/// What the sqlite3 shell prints for `sql` on the database, one line per row.
std::string Shell(const std::string& db, const std::string& sql) {
  drov::testing::ProcessRun run = RunProcess({.argv = {"sqlite3", "-readonly", db, sql}});
  EXPECT_EQ(run.exit_code, 0) << "the sqlite3 shell is needed (scripts/setup.sh --tests installs it): "
                              << run.err;
  return run.out;
}

/// Runs `action` and returns what it logged at the default level.
template <typename Action>
std::string LoggedWhile(Action action) {
  ::testing::internal::CaptureStderr();
  action();
  return ::testing::internal::GetCapturedStderr();
}

class CodeIndexStoreTest : public ::testing::Test {
 protected:
  std::string Db() const { return options_.DatabasePath(); }
  void Save(std::vector<CodeStructureDocument> documents) { store_.SaveDocuments(documents, {}); }
  std::vector<CodeSymbol> Symbols(CodeSymbolQuery query = {}, const char* root = kAlpha) {
    return store_.QuerySymbols(root, query, {});
  }
  CodeGraphResult Graph(CodeGraphQuery query = {}, const char* root = kAlpha) {
    return store_.QueryGraph(root, query, {});
  }
  int64_t Count(const std::string& table) {
    return std::stoll(QueryOne(Db(), "SELECT COUNT(*) FROM " + table));
  }

  TempDir dir_;
  DrovDataOptions options_{(dir_.path() / "data").string()};
  SqliteSchemaInitializer gate_{options_};
  SqliteCodeIndexRepository store_{options_, gate_};
};

// Everything a document carries comes back as it was given; what the
// database holds is checked with the sqlite3 shell.
TEST_F(CodeIndexStoreTest, DocumentRoundTripsThroughEveryTable) {
  CodeFileIdentity file = File(kAlpha, "docs/guide.md", "markdown");
  file.git_blob_oid = "3b18e512dba79e4c8300dd08aeb37f8e728b8dad";
  CodeSymbol heading = Symbol("docs/guide.md", Id("sym_", 1), "Install", 0, "heading");
  CodeDependencyEdge with_span = Edge(Id("edge_", 1), Id("sym_", 1), "docs/guide.md", "child-of");
  with_span.target_name = "guide";
  with_span.target_resolution_status = "local-symbol";
  CodeDependencyEdge without_span =
      Edge(Id("edge_", 2), "docs/guide.md", "os", "imports", std::nullopt);
  MarkdownSection section =
      Section("docs/guide.md", Id("sym_", 1), 2, "Install & Run", "Guide/Install & Run", 0);
  constexpr char kHostile[] = "a\0b \U0001F600 '; DROP TABLE code_files; --";
  section.text = std::string(kHostile, sizeof kHostile - 1);
  section.plain_text = std::nullopt;
  CodeStructureDocument document =
      Document(file, {.symbols = {heading},
                      .references = {Reference("docs/guide.md", Id("ref_", 1), "os")},
                      .edges = {with_span, without_span},
                      .diagnostics = {Diagnostic("docs/guide.md", Id("diag_", 1))},
                      .sections = {section}});
  document.frontmatter_yaml = "title: \"Guide\"";
  document.plain_text = "Install & Run";
  Save({document});

  std::optional<CodeStructureDocument> read = store_.QueryMarkdown(kAlpha, "docs/guide.md", {});
  ASSERT_TRUE(read.has_value());
  CodeFileIdentity expected_file = file;
  expected_file.git_blob_oid = std::nullopt;  // not read back
  expected_file.mtime_ms = 0;
  EXPECT_EQ(read->file, expected_file);
  EXPECT_EQ(read->provenance, kMarkdown);
  EXPECT_EQ(read->frontmatter_yaml, document.frontmatter_yaml);
  EXPECT_EQ(read->plain_text, document.plain_text);
  EXPECT_EQ(read->symbols.Items(), document.symbols.Items());
  EXPECT_EQ(read->references.Items(), document.references.Items());
  EXPECT_EQ(read->diagnostics.Items(), document.diagnostics.Items());
  EXPECT_EQ(read->sections.Items(), document.sections.Items());
  EXPECT_EQ(read->sections[0].heading_anchor, "install--run");
  EXPECT_EQ(read->sections[0].text->size(), sizeof kHostile - 1);
  EXPECT_TRUE(read->dependency_edges.empty());
  CodeGraphResult graph = Graph();
  EXPECT_EQ(graph.edges.Items(), (std::vector{without_span, with_span}));

  EXPECT_EQ(
      Shell(Db(), "SELECT indexed_at, git_blob_oid, mtime_ms FROM code_files"),
      "2026-01-02T03:04:05.5000000+00:00|3b18e512dba79e4c8300dd08aeb37f8e728b8dad|1767322800000\n");
  EXPECT_EQ(
      Shell(Db(),
            "SELECT quote(start_line), quote(start_column), quote(end_line), quote(end_column),"
            " quote(start_byte), quote(end_byte) FROM code_dependency_edges WHERE target_id LIKE '%:os'"
            " UNION ALL SELECT quote(start_line), quote(start_column), quote(end_line),"
            " quote(end_column), quote(start_byte), quote(end_byte) FROM code_diagnostics"),
      // An edge without a span has -1 for its start, its table's key holding no NULL.
      "NULL|NULL|NULL|NULL|-1|NULL\nNULL|NULL|NULL|NULL|NULL|NULL\n");
  EXPECT_EQ(Shell(Db(),
                  "SELECT quote(heading_level), quote(heading_path), quote(document_type) FROM "
                  "code_symbols"),
            "NULL|NULL|NULL\n");
  EXPECT_EQ(Shell(Db(), "SELECT length(CAST(text AS BLOB)) FROM markdown_sections"),
            std::to_string(sizeof kHostile - 1) + "\n");
}

TEST_F(CodeIndexStoreTest, ResavingAFileLeavesOnlyTheNewFacts) {
  const std::string a = "src/a.py";
  const std::string b = "src/b.py";
  Save({Document(File(kAlpha, a),
                 {.symbols = {Symbol(a, Id("sym_", 1), "old"), Symbol(a, Id("sym_", 2), "kept")},
                  .references = {Reference(a, Id("ref_", 1), "gone")},
                  .edges = {Edge(Id("edge_", 1), a, "os", "imports"),
                            Edge(Id("edge_", 2), Id("sym_", 1), "print", "calls")},
                  .diagnostics = {Diagnostic(a, Id("diag_", 1))}}),
        // b's edges point at a's symbols: they go when a is saved again.
        Document(File(kAlpha, b),
                 {.symbols = {Symbol(b, Id("sym_", 9), "user")},
                  .edges = {Edge(Id("edge_", 8), Id("sym_", 9), Id("sym_", 1), "calls"),
                            Edge(Id("edge_", 9), Id("sym_", 9), Id("sym_", 2), "calls")}})});
  ASSERT_EQ(Count("code_dependency_edges"), 4);

  Save({Document(File(kAlpha, a), {.symbols = {Symbol(a, Id("sym_", 2), "kept")}})});

  EXPECT_THAT(Names(Symbols()), ElementsAre("kept", "user"));
  EXPECT_EQ(Count("code_references"), 0);
  EXPECT_EQ(Count("code_diagnostics"), 0);
  EXPECT_EQ(Count("code_dependency_edges"), 0);
  EXPECT_EQ(Count("code_files"), 2);
}

TEST_F(CodeIndexStoreTest, TheLaterOfTwoDocumentsForOnePathWins) {
  const std::string a = "src/a.py";
  Save({Document(File(kAlpha, a), {.symbols = {Symbol(a, Id("sym_", 1), "first")}}),
        Document(File(kAlpha, a), {.symbols = {Symbol(a, Id("sym_", 2), "second")}})});
  EXPECT_THAT(Names(Symbols()), ElementsAre("second"));
  EXPECT_EQ(Count("code_files"), 1);
}

TEST_F(CodeIndexStoreTest, SavingNothingChangesNothing) {
  Save({Document(File(kAlpha, "a.py"), {.symbols = {Symbol("a.py", Id("sym_", 1), "f")}})});
  Save({});
  EXPECT_EQ(Symbols().size(), 1u);
}

// Two checkouts of one repository: the same relative paths and, with the
// same content, the same fact ids. Each project keeps its own rows, and
// every question is answered from the asking project's rows alone.
TEST_F(CodeIndexStoreTest, ProjectsSharingRelativePathsKeepTheirOwnFacts) {
  auto project = [](const char* root, const std::string& name) {
    return std::vector{
        Document(File(root, "README.md", "markdown"),
                 {.sections = {Section("README.md", Id("sym_", 1), 1, "Readme", "Readme", 0)}}),
        Document(File(root, "src/a.py"),
                 {.symbols = {Symbol("src/a.py", Id("sym_", 2), name)},
                  .references = {Reference("src/a.py", Id("ref_", 1), "print")},
                  .edges = {Edge(Id("edge_", 1), "src/a.py", "os", "imports"),
                            Edge(Id("edge_", 2), Id("sym_", 2), "print", "calls")},
                  .diagnostics = {Diagnostic("src/a.py", Id("diag_", 1))}})};
  };
  Save(project(kAlpha, "alpha_main"));
  Save(project(kBeta, "beta_main"));

  for (const char* root : {kAlpha, kBeta}) {
    SCOPED_TRACE(root);
    std::string name = std::string(root) == kAlpha ? "alpha_main" : "beta_main";
    std::vector<CodeSymbol> symbols = Symbols({}, root);
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].name, name);
    EXPECT_EQ(symbols[0].id, Id("sym_", 2));
    EXPECT_EQ(symbols[0].file_path, "src/a.py");
    EXPECT_EQ(Graph({.references = "print"}, root).references.size(), 1u);
    CodeGraphResult graph = Graph({}, root);
    EXPECT_EQ(graph.edges.size(), 2u);
    ASSERT_EQ(graph.symbols.size(), 1u);
    EXPECT_EQ(graph.symbols[0].name, name);
    EXPECT_EQ(store_.QueryDiagnostics(root, {}).size(), 1u);
    EXPECT_EQ(store_.QueryMarkdownSections(root, "README.md", {}).size(), 1u);
    auto states = store_.QueryFileStates(root, {});
    EXPECT_EQ(states.size(), 2u);
    EXPECT_TRUE(states.contains(std::string(root) + "/README.md"));
    EXPECT_TRUE(store_.QueryFileState(root, std::string(root) + "/src/a.py", {}).has_value());
  }
  EXPECT_FALSE(store_.QueryFileState(kAlpha, std::string(kBeta) + "/src/a.py", {}).has_value());

  // Deleting alpha's file leaves beta's copy untouched.
  store_.DeleteFile(kAlpha, std::string(kAlpha) + "/src/a.py", {});
  EXPECT_THAT(Symbols({}, kAlpha), IsEmpty());
  EXPECT_THAT(Names(Symbols({}, kBeta)), ElementsAre("beta_main"));
  EXPECT_EQ(Graph({}, kBeta).edges.size(), 2u);
  EXPECT_EQ(Graph({}, kAlpha).edges.size(), 0u);
}

// An index written by an earlier build keyed every path and id by the
// project root ("/work/alpha//src/a.py"). Its rows are never mixed with the
// current ones: they answer no query, their files count as not indexed (so
// the next run indexes them again), and the first save removes them all.
TEST_F(CodeIndexStoreTest, AnIndexOfTheEarlierKeyFormIsRebuiltNotMixed) {
  const std::string a = "src/a.py";
  Save({Document(File(kAlpha, a), {.symbols = {Symbol(a, Id("sym_", 1), "old_main")},
                                   .references = {Reference(a, Id("ref_", 1), "print")},
                                   .edges = {Edge(Id("edge_", 1), Id("sym_", 1), "print", "calls")},
                                   .diagnostics = {Diagnostic(a, Id("diag_", 1))}}),
        Document(File(kAlpha, "README.md", "markdown"),
                 {.sections = {Section("README.md", Id("sym_", 2), 1, "Top", "Top", 0)}})});
  // What the earlier build stored for the same documents.
  ExecSql(Db(),
          "UPDATE code_files SET path = project_root || '//' || substr(path, 3);"
          "UPDATE code_symbols SET id = '/work/alpha//' || substr(id, 3),"
          " file_path = '/work/alpha//' || substr(file_path, 3);"
          "UPDATE code_references SET id = '/work/alpha//' || substr(id, 3);"
          "UPDATE code_diagnostics SET id = '/work/alpha//' || substr(id, 3),"
          " file_path = '/work/alpha//' || substr(file_path, 3);"
          "UPDATE markdown_sections SET id = '/work/alpha//' || substr(id, 3),"
          " file_path = '/work/alpha//' || substr(file_path, 3);"
          "UPDATE code_dependency_edges SET id = '/work/alpha//' || substr(id, 3),"
          " source_id = '/work/alpha//' || substr(source_id, 3),"
          " target_id = '/work/alpha//' || substr(target_id, 3);");

  EXPECT_THAT(Symbols(), IsEmpty());
  EXPECT_THAT(Graph({.references = "print"}).edges, IsEmpty());
  EXPECT_THAT(store_.QueryDiagnostics(kAlpha, {}), IsEmpty());
  EXPECT_THAT(store_.QueryMarkdownSections(kAlpha, "README.md", {}), IsEmpty());
  EXPECT_THAT(store_.QueryFileStates(kAlpha, {}), IsEmpty());
  EXPECT_FALSE(store_.QueryFileState(kAlpha, std::string(kAlpha) + "/" + a, {}).has_value());

  // Another project's save clears the whole earlier index.
  Save({Document(File(kBeta, "b.py"), {.symbols = {Symbol("b.py", Id("sym_", 3), "beta_main")}})});
  EXPECT_EQ(Shell(Db(),
                  "SELECT (SELECT COUNT(*) FROM code_files), (SELECT COUNT(*) FROM code_symbols),"
                  " (SELECT COUNT(*) FROM code_references), (SELECT COUNT(*) FROM"
                  " code_dependency_edges), (SELECT COUNT(*) FROM code_diagnostics),"
                  " (SELECT COUNT(*) FROM markdown_sections)"),
            "1|1|0|0|0|0\n");

  // Indexed again, alpha answers as before, beside beta.
  Save({Document(File(kAlpha, a), {.symbols = {Symbol(a, Id("sym_", 1), "new_main")}})});
  EXPECT_THAT(Names(Symbols()), ElementsAre("new_main"));
  EXPECT_THAT(Names(Symbols({}, kBeta)), ElementsAre("beta_main"));
  EXPECT_EQ(store_.QueryFileStates(kAlpha, {}).size(), 1u);
}

// A project nested in another one ("lib" with a project marker of its own)
// keeps its own copy of the files both index, and neither project's range
// of keys takes in the other's.
TEST_F(CodeIndexStoreTest, NestedProjectsDoNotSeeEachOthersRows) {
  const std::string outer = "/work/app";
  const std::string inner = "/work/app/lib";
  Save({Document(File(outer, "lib/x.py"),
                 {.symbols = {Symbol("lib/x.py", Id("sym_", 1), "outer_view")},
                  .edges = {Edge(Id("edge_", 1), "lib/x.py", "os", "imports")}})});
  Save({Document(File(inner, "x.py"), {.symbols = {Symbol("x.py", Id("sym_", 2), "inner_view")},
                                       .edges = {Edge(Id("edge_", 2), "x.py", "os", "imports")}})});
  EXPECT_THAT(Names(store_.QuerySymbols(outer, {}, {})), ElementsAre("outer_view"));
  EXPECT_THAT(Names(store_.QuerySymbols(inner, {}, {})), ElementsAre("inner_view"));
  EXPECT_THAT(EdgeIds(store_.QueryGraph(outer, {}, {}).edges), ElementsAre(Id("edge_", 1)));
  EXPECT_EQ(store_.QueryFileStates(outer, {}).size(), 1u);
}

TEST_F(CodeIndexStoreTest, AConstraintViolationRollsTheWholeCallBack) {
  Save({Document(File(kAlpha, "a.py"), {.symbols = {Symbol("a.py", Id("sym_", 1), "before")}})});
  ExecSql(Db(),
          "CREATE TRIGGER refuse BEFORE INSERT ON code_symbols WHEN NEW.name = 'boom'"
          " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  std::string log = LoggedWhile([&] {
    Save({Document(File(kAlpha, "a.py"), {.symbols = {Symbol("a.py", Id("sym_", 2), "after")}}),
          Document(File(kAlpha, "b.py"), {.symbols = {Symbol("b.py", Id("sym_", 3), "boom")}})});
  });
  EXPECT_THAT(log, HasSubstr("drov: warning: "));
  EXPECT_THAT(log, HasSubstr("Failed to save code index documents\n"));
  EXPECT_THAT(log, HasSubstr("refused"));
  EXPECT_EQ(Shell(Db(),
                  "SELECT (SELECT group_concat(name) FROM code_symbols), (SELECT COUNT(*) FROM "
                  "code_files)"),
            "before|1\n");
}

TEST_F(CodeIndexStoreTest, DeleteFileRemovesEverythingOfTheFileAndNothingElse) {
  const std::string a = "src/a.py";
  Save({Document(File(kAlpha, a), {.symbols = {Symbol(a, Id("sym_", 1), "f")},
                                   .references = {Reference(a, Id("ref_", 1), "g")},
                                   .edges = {Edge(Id("edge_", 1), a, "os", "imports")},
                                   .diagnostics = {Diagnostic(a, Id("diag_", 1))}}),
        Document(File(kAlpha, "README.md", "markdown"),
                 {.sections = {Section("README.md", Id("sym_", 2), 1, "Top", "Top", 0)}})});

  store_.DeleteFile(kAlpha, std::string(kAlpha) + "/src/a.py", {});

  EXPECT_EQ(
      Shell(
          Db(),
          "SELECT (SELECT COUNT(*) FROM code_symbols), (SELECT COUNT(*) FROM code_references),"
          " (SELECT COUNT(*) FROM code_dependency_edges), (SELECT COUNT(*) FROM code_diagnostics),"
          " (SELECT COUNT(*) FROM markdown_sections), (SELECT group_concat(absolute_path) FROM "
          "code_files)"),
      "0|0|0|0|1|/work/alpha/README.md\n");
}

// An unknown path is looked up before any transaction: with another writer
// holding the lock the call neither waits for it nor fails.
TEST_F(CodeIndexStoreTest, DeletingAnUnknownPathTakesNoLock) {
  Save({Document(File(kAlpha, "src/a.py"), {.symbols = {Symbol("src/a.py", Id("sym_", 1), "f")}})});
  using storage::sqlite::Connection;
  Connection holder = Connection::Open(Db(), storage::sqlite::OpenMode::kReadWriteCreate);
  holder.ExecuteScript("BEGIN IMMEDIATE;");
  std::string log = LoggedWhile([&] {
    for (const char* path : {"/work/alpha/src/A.py", "/work/alpha/src\\a.py",
                             "/work/alpha/src/./a.py", "src/a.py", "/work/beta/src/a.py"}) {
      store_.DeleteFile(kAlpha, path, {});
    }
  });
  holder.ExecuteScript("ROLLBACK;");
  EXPECT_EQ(log, "");
  EXPECT_EQ(Symbols().size(), 1u);
}

TEST_F(CodeIndexStoreTest, FileStatesAreKeyedByAbsolutePath) {
  CodeFileIdentity tracked = File(kAlpha, "a.py");
  tracked.git_blob_oid = "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391";
  CodeFileIdentity untracked = File(kAlpha, "b.py");
  untracked.mtime_ms = 42;
  untracked.size_bytes = 7;
  Save({Document(tracked), Document(untracked)});

  auto states = store_.QueryFileStates(kAlpha, {});
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states.at("/work/alpha/a.py"),
            (FileIndexState{"/work/alpha/a.py", "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391",
                            1767322800000, 1234}));
  EXPECT_EQ(states.at("/work/alpha/b.py"),
            (FileIndexState{"/work/alpha/b.py", std::nullopt, 42, 7}));
  EXPECT_EQ(store_.QueryFileState(kAlpha, "/work/alpha/b.py", {}), states.at("/work/alpha/b.py"));
  EXPECT_FALSE(store_.QueryFileState(kAlpha, "/work/alpha/B.py", {}).has_value());
  EXPECT_THAT(store_.QueryFileStates("/work", {}), IsEmpty());
}

TEST_F(CodeIndexStoreTest, ProviderHealthKeepsTheLatestEntryPerProvider) {
  CodeProviderHealth first{
      .provider_id = "tree-sitter",
      .status = "warn",
      .message = "no grammar",
      .checked_at = storage::ParseStorageTime("2026-01-02T03:04:05.0000000+00:00")};
  CodeProviderHealth second = first;
  second.status = "ok";
  second.message = "15 grammars";
  second.checked_at = storage::ParseStorageTime("2026-01-03T00:00:00.0000001+00:00");
  std::vector<CodeProviderHealth> entries{first, second};
  store_.SaveProviderHealth(entries, {});
  EXPECT_EQ(
      Shell(Db(), "SELECT provider_id, status, message, checked_at FROM code_provider_health"),
      "tree-sitter|ok|15 grammars|2026-01-03T00:00:00.0000001+00:00\n");
}

// The lookups of every save have indexes, on new databases and on ones
// made before the indexes existed.
TEST_F(CodeIndexStoreTest, SavingCreatesTheLookupIndexes) {
  ASSERT_TRUE(gate_.Init().IsOk());
  const std::string added =
      "SELECT name FROM sqlite_master WHERE name IN ('ix_code_diagnostics_file_path',"
      " 'ix_code_files_absolute_path', 'ix_code_files_project_root')"
      " ORDER BY name";
  EXPECT_EQ(Shell(Db(), added), "");
  Save({});
  EXPECT_EQ(
      Shell(Db(), added),
      "ix_code_diagnostics_file_path\nix_code_files_absolute_path\nix_code_files_project_root\n");
  // A file's references are one range of the table's own key.
  EXPECT_THAT(Shell(Db(), "EXPLAIN QUERY PLAN DELETE FROM code_references WHERE file_id = 1"),
              HasSubstr("USING PRIMARY KEY (file_id=?)"));
}

// Reference and edge rows keep what a read cannot derive: the facts an
// extraction gives (ids by the rule, spans one name long, a front-matter
// key's span over its whole line, several provenances and statuses) read
// back exactly, while their rows store neither id nor span end, and each
// kind with its provenance is stored once.
TEST_F(CodeIndexStoreTest, FactsReadBackExactlyFromRowsThatKeepOnlyWhatCannotBeDerived) {
  const std::string markdown = "---\ntitle: Caf\u00e9 \U0001F600 guide\n---\n# Install\n\nRun `make` then caf\u00e9s.\n";
  CodeFileIdentity md = File(kAlpha, "docs/guide.md", "markdown");
  ProviderProvenance provenance{"markdown", "1.0.0", "q-1", "syntactic", 0.9};
  CodeStructureDocument guide = CodePatternExtractor::ExtractMarkdown(md, markdown, provenance);
  CodeFileIdentity py = File(kAlpha, "src\\tasks.py");
  CodeStructureDocument tasks = CodePatternExtractor::Extract(
      py, "import os\nclass Store(Base):\n    def save(self):\n        self.flush(os.sep)\n", kRegex);
  ASSERT_GE(guide.references.size(), 5u);
  ASSERT_GT(tasks.references.size(), 5u);
  ASSERT_GE(tasks.dependency_edges.size(), 3u);  // an import, a call, an inheritance
  Save({guide, tasks});

  std::optional<CodeStructureDocument> read = store_.QueryMarkdown(kAlpha, "docs/guide.md", {});
  ASSERT_TRUE(read.has_value());
  std::vector<CodeReference> expected = guide.references.Items();
  std::stable_sort(expected.begin(), expected.end(), [](const CodeReference& a, const CodeReference& b) {
    return a.span.start_byte < b.span.start_byte;
  });
  EXPECT_EQ(read->references.Items(), expected);
  for (const CodeReference& reference : tasks.references) {
    std::vector<CodeReference> found = Graph({.references = reference.target}).references.Items();
    EXPECT_THAT(found, ::testing::Contains(reference)) << reference.kind << " " << reference.target;
  }

  std::vector<CodeDependencyEdge> edges = Graph().edges.Items();
  for (const CodeDependencyEdge& edge : tasks.dependency_edges) {
    EXPECT_THAT(edges, ::testing::Contains(edge)) << edge.kind << " " << edge.target_id;
  }

  // Only the front-matter key's span, which runs over its value, is stored.
  EXPECT_EQ(Shell(Db(), "SELECT COUNT(*) FROM code_references WHERE id IS NOT NULL"), "0\n");
  EXPECT_EQ(Shell(Db(), "SELECT target FROM code_references WHERE end_line IS NOT NULL"), "title\n");
  EXPECT_EQ(Shell(Db(), "SELECT COUNT(*) FROM code_dependency_edges WHERE id IS NOT NULL"
                        " OR end_line IS NOT NULL"),
            "0\n");
  EXPECT_EQ(Shell(Db(), "SELECT COUNT(*) = COUNT(DISTINCT kind || provider_id || confidence)"
                        " FROM code_reference_classes"),
            "1\n");
  EXPECT_EQ(Shell(Db(), "SELECT COUNT(*) = COUNT(DISTINCT kind || resolution_status || confidence)"
                        " FROM code_edge_classes"),
            "1\n");
}

// Values reach SQLite as bound parameters, never as SQL text.
TEST_F(CodeIndexStoreTest, HostileTextIsStoredAndFoundAsWritten) {
  const std::vector<std::string> names = {"it's",
                                          "50%_off",
                                          "'; DROP TABLE code_symbols; --",
                                          std::string("nul\0inside", 10),
                                          "\U0001F600emoji",
                                          "\"quoted\""};
  std::vector<CodeSymbol> symbols;
  for (size_t i = 0; i < names.size(); ++i) {
    symbols.push_back(Symbol("we'ird %dir/a.py", Id("sym_", static_cast<int>(i)), names[i],
                             static_cast<int32_t>(i)));
  }
  Save({Document(File(kAlpha, "we'ird %dir/a.py"), {.symbols = symbols})});
  EXPECT_EQ(Names(Symbols()), names);
  EXPECT_THAT(Names(Symbols({.kind = "'; DROP TABLE code_symbols; --"})), IsEmpty());
  EXPECT_EQ(Names(Symbols({.path = "we'ird"})).size(), names.size());
  EXPECT_EQ(Count("code_symbols"), static_cast<int64_t>(names.size()));
}

TEST_F(CodeIndexStoreTest, AMegabyteOfMarkdownRoundTrips) {
  std::string text(1'000'000, 'x');
  for (size_t i = 0; i < text.size(); i += 80) text[i] = '\n';
  CodeStructureDocument document = Document(File(kAlpha, "big.md", "markdown"));
  document.plain_text = text;
  MarkdownSection section = Section("big.md", Id("sym_", 1), 1, "Big", "Big", 0);
  section.text = text;
  section.plain_text = text;
  document.sections = ImmutableList<MarkdownSection>({section});
  Save({document});
  std::optional<CodeStructureDocument> read = store_.QueryMarkdown(kAlpha, "big.md", {});
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->plain_text, text);
  EXPECT_EQ(read->sections[0].text, text);
  EXPECT_EQ(read->sections[0].plain_text, text);
}

struct SymbolCase {
  const char* what;
  CodeSymbolQuery query;
  std::vector<std::string> expected;
};

TEST_F(CodeIndexStoreTest, SymbolFiltersMatchAsDocumented) {
  Save({Document(File(kAlpha, "src/users.py"),
                 {.symbols = {Symbol("src/users.py", Id("sym_", 1), "getUser", 0),
                              Symbol("src/users.py", Id("sym_", 2), "UserService", 10, "class"),
                              Symbol("src/users.py", Id("sym_", 3), "userXid", 20, "")}}),
        Document(File(kAlpha, "lib/user_id.py"),
                 {.symbols = {Symbol("lib/user_id.py", Id("sym_", 4), "user_id", 0)}})});
  const std::vector<SymbolCase> cases = {
      {"no filter: by file path, then offset",
       {},
       {"user_id", "getUser", "UserService", "userXid"}},
      {"contains, any ASCII case",
       {.query = "user"},
       {"user_id", "getUser", "UserService", "userXid"}},
      {"underscore is a wildcard", {.query = "user_id"}, {"user_id", "userXid"}},
      {"percent is a wildcard", {.query = "get%r"}, {"getUser"}},
      {"empty text filters nothing",
       {.query = "", .path = ""},
       {"user_id", "getUser", "UserService", "userXid"}},
      {"kind is exact", {.kind = "class"}, {"UserService"}},
      {"empty kind finds the empty kind", {.kind = ""}, {"userXid"}},
      {"kind is case-sensitive", {.kind = "Class"}, {}},
      {"path is a prefix", {.path = "src/"}, {"getUser", "UserService", "userXid"}},
      {"path prefix ignores ASCII case", {.path = "SRC"}, {"getUser", "UserService", "userXid"}},
      {"path is not a substring", {.path = "users"}, {}},
      {"filters combine", {.query = "user", .path = "src", .kind = "function"}, {"getUser"}},
  };
  for (const SymbolCase& c : cases) {
    EXPECT_EQ(Names(Symbols(c.query)), c.expected) << c.what;
  }
}

TEST_F(CodeIndexStoreTest, SymbolAnswersStopAtTheFirstFiveHundred) {
  std::vector<CodeSymbol> first;
  std::vector<CodeSymbol> second;
  for (int i = 0; i < 300; ++i) {
    // Offsets written in descending order: the answer still ascends.
    first.push_back(Symbol("a.py", Id("sym_", i), "a" + std::to_string(i), 3000 - 10 * i));
    second.push_back(Symbol("b.py", Id("sym_", 1000 + i), "b" + std::to_string(i), 3000 - 10 * i));
  }
  Save({Document(File(kAlpha, "b.py"), {.symbols = second}),
        Document(File(kAlpha, "a.py"), {.symbols = first})});
  std::vector<CodeSymbol> symbols = Symbols();
  ASSERT_EQ(symbols.size(), 500u);
  EXPECT_EQ(symbols.front().name, "a299");
  EXPECT_EQ(symbols[299].name, "a0");
  EXPECT_EQ(symbols[300].name, "b299");
  EXPECT_EQ(symbols.back().name, "b100");
}

// The batches of an index run leave the write-ahead log to grow, and each
// batch's pages are copied into the database on a thread of the store's
// while the next batch is written; a plain save, the run's last, folds the
// log back whole, so no later process starts by reading a long log.
TEST_F(CodeIndexStoreTest, BatchSavesFoldTheLogAsideAndTheLastSaveEmptiesIt) {
  auto many = [](const std::string& path, int first, int count) {
    std::vector<CodeSymbol> symbols;
    for (int i = 0; i < count; ++i)
      symbols.push_back(Symbol(path, Id("sym_", first + i), "f" + std::to_string(i)));
    return std::vector{Document(File(kAlpha, path), {.symbols = symbols})};
  };
  const std::string log = Db() + "-wal";
  {
    SqliteCodeIndexRepository store(options_, gate_);
    store.SaveDocumentBatch(many("a.py", 0, 2000), {});
    store.SaveDocumentBatch(many("b.py", 10'000, 2000), {});
  }  // waits for the fold it started
  // Far more than the few dozen pages after which a plain save folds.
  EXPECT_GT(std::filesystem::file_size(log), 100u * 4096);
  EXPECT_GT(std::filesystem::file_size(Db()), 100u * 4096);  // copied out of the log

  // A fold still running when the last save commits must not keep that
  // save from folding: many batches, then a save of one symbol.
  for (int round = 0; round < 5; ++round) {
    for (int batch = 0; batch < 3; ++batch) {
      const int first = 100'000 * (round + 1) + 10'000 * batch;
      store_.SaveDocumentBatch(many("r" + std::to_string(batch) + ".py", first, 2000), {});
    }
    store_.SaveDocuments(many("c.py", 20'000 + round, 1), {});
    EXPECT_EQ(std::filesystem::file_size(log), 0u) << "round " << round;
  }
  EXPECT_EQ(Count("code_symbols"), 4000 + 3 * 2000 + 1);
}

// A run into a database without references builds their (kind, target)
// index once, at its last save, instead of row by row; a stopped run leaves
// it out (lookups still answer) until the next save that is not a batch,
// and a database that has references keeps it while batches are saved.
TEST_F(CodeIndexStoreTest, TheReferenceTargetIndexIsBuiltByTheLastSaveOfARunIntoAnEmptyIndex) {
  auto index_present = [&] {
    return QueryOne(Db(), "SELECT COUNT(*) FROM sqlite_master WHERE name = "
                          "'ix_code_references_target'") == "1";
  };
  auto document = [](const std::string& path, int id) {
    return std::vector{Document(File(kAlpha, path),
                                {.references = {Reference(path, Id("ref_", id), "save")}})};
  };
  auto callers_of_save = [&] {
    return QueryOne(Db(), "SELECT COUNT(*) FROM code_references WHERE target = 'save'");
  };
  store_.SaveDocumentBatch(document("a.py", 1), {});
  store_.SaveDocumentBatch(document("b.py", 2), {});
  EXPECT_FALSE(index_present());  // a run stopped here
  EXPECT_EQ(callers_of_save(), "2");
  store_.SaveDocuments(document("c.py", 3), {});
  EXPECT_TRUE(index_present());
  EXPECT_EQ(callers_of_save(), "3");

  store_.SaveDocumentBatch(document("d.py", 4), {});
  EXPECT_TRUE(index_present());
}

// The batches of a run follow one another at once; a writer of another
// connection (a `drov -c` recording its run) that finds the database busy
// gets in after the batch under way, not after the whole run.
TEST_F(CodeIndexStoreTest, AWriterWaitingForTheDatabaseGetsInBetweenTwoBatches) {
  constexpr int kBatches = 12;
  std::vector<std::vector<CodeStructureDocument>> batches;
  for (int batch = 0; batch < kBatches; ++batch) {
    std::vector<CodeSymbol> symbols;
    const std::string path = "f" + std::to_string(batch) + ".py";
    for (int i = 0; i < 5000; ++i)
      symbols.push_back(Symbol(path, Id("sym_", batch * 10'000 + i), "f" + std::to_string(i)));
    batches.push_back({Document(File(kAlpha, path), {.symbols = symbols})});
  }
  Save({});  // the schema, for the writer's table
  std::atomic<int> saved{0};
  std::atomic<bool> started{false};
  std::thread run([&] {
    for (const auto& batch : batches) {
      started = true;
      store_.SaveDocumentBatch(batch, {});
      ++saved;
    }
  });
  while (!started) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(5ms);  // inside the first batch's transaction
  storage::sqlite::Connection writer =
      storage::sqlite::Connection::Open(Db(), storage::sqlite::OpenMode::kReadWriteCreate);
  writer.Prepare("INSERT INTO code_provider_health (provider_id, status, message, checked_at) "
                 "VALUES ('p', 'ok', '', '')")
      .Run();
  const int saved_before_the_writer = saved;
  run.join();
  EXPECT_LT(saved_before_the_writer, kBatches / 2);
  EXPECT_EQ(Count("code_symbols"), kBatches * 5000);
}

class CodeGraphTest : public CodeIndexStoreTest {
 protected:
  void SetUp() override {
    const std::string a = "src/a.py";
    CodeDependencyEdge call_by_name = Edge(Id("edge_", 6), Id("sym_", 1), "save", "calls", At(50));
    call_by_name.target_name = "save";
    CodeDependencyEdge call_local =
        Edge(Id("edge_", 5), Id("sym_", 2), Id("sym_", 1), "calls", At(40));
    call_local.target_name = "load";
    Save({Document(
              File(kAlpha, a),
              {.symbols = {Symbol(a, Id("sym_", 1), "load", 0),
                           Symbol(a, Id("sym_", 2), "Store", 20, "class")},
               .references = {Reference(a, Id("ref_", 1), "save", 50),
                              Reference(a, Id("ref_", 2), "save", 5)},
               .edges = {Edge(Id("edge_", 7), Id("sym_", 2), "Thing", "decorates", At(1)),
                         call_by_name, call_local,
                         Edge(Id("edge_", 4), Id("sym_", 2), "Base", "inherits", At(20)),
                         Edge(Id("edge_", 3), Id("sym_", 2), "IStore", "implements", At(20)),
                         Edge(Id("edge_", 2), a, "json", "imports", At(9)),
                         Edge(Id("edge_", 1), a, "json", "imports", std::nullopt),
                         Edge(Id("edge_", 8), Id("sym_", 9), Id("sym_", 2), "overrides", At(3)),
                         Edge(Id("edge_", 9), Id("sym_", 2), Id("sym_", 1), "contains", At(4))}}),
          Document(File(kAlpha, "lib/b.py"),
                   {.references = {Reference("lib/b.py", Id("ref_", 3), "save", 0)}})});
  }
};

struct GraphCase {
  const char* what;
  CodeGraphQuery query;
  std::vector<int> edges;  // numbers of the expected edge ids, in order
};

TEST_F(CodeGraphTest, EdgeFiltersAndOrder) {
  const std::vector<GraphCase> cases = {
      {"every edge, kinds by rank, then the other kinds; no span first",
       {},
       {1, 2, 4, 3, 8, 9, 6, 5, 7}},
      {"symbol at either end", {.symbol_id = Id("sym_", 1)}, {9, 6, 5}},
      {"path prefix of either endpoint id", {.path = "src/"}, {1, 2}},
      {"edge kind", {.edge_kind = "implements"}, {3}},
      {"from", {.from = Id("sym_", 2)}, {4, 3, 9, 5, 7}},
      {"to by target id", {.to = Id("sym_", 1)}, {9, 5}},
      {"to by target name", {.to = "load"}, {5}},
      {"callers by name or id, calls only", {.callers = "save"}, {6}},
      {"callers by id", {.callers = Id("sym_", 1)}, {5}},
      {"callees", {.callees = Id("sym_", 2)}, {5}},
      {"callees never other kinds", {.callees = Id("sym_", 9)}, {}},
      {"depth is not consulted", {.depth = 5}, {1, 2, 4, 3, 8, 9, 6, 5, 7}},
      {"filters combine", {.symbol_id = Id("sym_", 2), .edge_kind = "calls"}, {5}},
  };
  for (const GraphCase& c : cases) {
    std::vector<std::string> expected;
    for (int n : c.edges) expected.push_back(Id("edge_", n));
    EXPECT_EQ(EdgeIds(Graph(c.query).edges), expected) << c.what;
  }
}

TEST_F(CodeGraphTest, EndpointSymbolsAreListedOnceInEdgeOrder) {
  CodeGraphResult graph = Graph();
  // Sources in edge order (sym_2 first through "inherits", then sym_9 which
  // has no row, then sym_1), then targets add nothing new; names are no
  // symbols.
  std::vector<std::string> ids;
  for (const CodeSymbol& symbol : graph.symbols) ids.push_back(symbol.id);
  EXPECT_THAT(ids, ElementsAre(Id("sym_", 2), Id("sym_", 1)));
  EXPECT_THAT(Graph({.edge_kind = "imports"}).symbols.Items(), IsEmpty());
}

TEST_F(CodeGraphTest, ReferencesOnlyForANameThatIsNotBlank) {
  EXPECT_THAT(Graph().references.Items(), IsEmpty());
  EXPECT_THAT(Graph({.references = " \t\u00a0"}).references.Items(), IsEmpty());
  CodeGraphResult graph = Graph({.edge_kind = "none", .references = "save"});
  EXPECT_THAT(graph.edges.Items(), IsEmpty());
  std::vector<std::string> ids;
  for (const CodeReference& reference : graph.references) ids.push_back(reference.id);
  EXPECT_THAT(ids, ElementsAre(Id("ref_", 3), Id("ref_", 2), Id("ref_", 1)));
  EXPECT_EQ(Graph({.path = "src", .references = "save"}).references.size(), 2u);
}

// The references of a name come without the first edges of the whole index
// (`--references` appended a thousand unrelated "imports" edges, also for a
// name nothing bears); an edge filter given beside it still selects edges.
TEST_F(CodeGraphTest, AReferencesQueryGivesEdgesOnlyWithAnEdgeFilter) {
  CodeGraphResult alone = Graph({.references = "save"});
  EXPECT_THAT(alone.edges.Items(), IsEmpty());
  EXPECT_THAT(alone.symbols.Items(), IsEmpty());
  EXPECT_EQ(alone.references.size(), 3u);
  EXPECT_THAT(Graph({.path = "src", .references = "save"}).edges.Items(), IsEmpty());
  EXPECT_THAT(Graph({.references = "nothing-bears-this"}).edges.Items(), IsEmpty());
  EXPECT_EQ(EdgeIds(Graph({.references = "save", .callers = "save"}).edges),
            std::vector<std::string>{Id("edge_", 6)});
  EXPECT_EQ(EdgeIds(Graph({.symbol_id = Id("sym_", 1), .references = "save"}).edges).size(), 3u);
}

TEST_F(CodeIndexStoreTest, MarkdownQueriesKnowOnlyMarkdownFiles) {
  const std::string md = "docs/guide.md";
  Save({Document(File(kAlpha, "notes.py")),
        Document(File(kAlpha, md, "markdown"),
                 {.sections = {
                      Section(md, Id("sym_", 2), 2, "Getting Started", "Guide/Getting Started", 30),
                      Section(md, Id("sym_", 1), 1, "Guide", "Guide", 0)}})});
  EXPECT_FALSE(store_.QueryMarkdown(kAlpha, "notes.py", {}).has_value());
  EXPECT_FALSE(store_.QueryMarkdown(kAlpha, "docs/Guide.md", {}).has_value());
  std::vector<MarkdownSection> sections = store_.QueryMarkdownSections(kAlpha, md, {});
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].heading_anchor, "guide");
  EXPECT_EQ(sections[1].heading_anchor, "getting-started");
  EXPECT_THAT(store_.QueryMarkdownSections(kAlpha, "./docs/guide.md", {}), IsEmpty());
}

TEST(CodeIndexAnchorTest, AnchorsFollowTheHeadingSlugRule) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Getting Started", "getting-started"},
      {"A & B", "a--b"},
      {"  Release 2.0  ", "release-20"},
      {"Install & Run", "install--run"},
      {"?!...", ""},
      {"Tabs\t\tand   spaces", "tabs-and-spaces"},
      {"-Dashes- kept-", "dashes--kept"},
      {"\u00c9t\u00e9 2024", "t-2024"},
      {"Caf\u00e9\u3000Menu", "caf-menu"},
  };
  for (const auto& [heading, anchor] : cases) {
    EXPECT_EQ(SqliteCodeIndexRepository::ToAnchor(heading), anchor) << heading;
  }
}

// Another process holds the write lock; the save waits at the start of its
// transaction and goes through once the lock is released.
TEST_F(CodeIndexStoreTest, ASaveWaitsForAnotherWriter) {
  ASSERT_TRUE(gate_.Init().IsOk());
  using storage::sqlite::Connection;
  Connection holder = Connection::Open(Db(), storage::sqlite::OpenMode::kReadWriteCreate);
  holder.ExecuteScript(
      "BEGIN IMMEDIATE; INSERT INTO code_provider_health VALUES ('held', 'ok', '', '');");
  std::thread release([&] {
    std::this_thread::sleep_for(300ms);
    holder.ExecuteScript("COMMIT;");
  });
  std::string log = LoggedWhile([&] {
    Save({Document(File(kAlpha, "a.py"), {.symbols = {Symbol("a.py", Id("sym_", 1), "f")}})});
  });
  release.join();
  EXPECT_EQ(log, "");
  EXPECT_EQ(Symbols().size(), 1u);
  EXPECT_EQ(Count("code_provider_health"), 1);
}

// Cancelled part-way, a save leaves the database as it was and the
// cancellation reaches the caller. The stop comes from another thread while
// the batch is being written; wherever it lands, nothing of the call stays.
TEST_F(CodeIndexStoreTest, ACancelledSaveLeavesTheDatabaseAsItWas) {
  Save(
      {Document(File(kAlpha, "keep.py"), {.symbols = {Symbol("keep.py", Id("sym_", 1), "kept")}})});
  std::vector<CodeStructureDocument> batch;
  for (int file = 0; file < 200; ++file) {
    std::string path = "f" + std::to_string(file) + ".py";
    std::vector<CodeReference> references;
    for (int i = 0; i < 500; ++i)
      references.push_back(Reference(path, Id("ref_", file * 1000 + i), "x", i));
    batch.push_back(Document(File(kAlpha, path), {.references = references}));
  }
  batch.push_back(Document(File(kAlpha, "keep.py")));
  std::stop_source stop;
  std::thread cancel([&] {
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
  });
  EXPECT_THROW(store_.SaveDocuments(batch, stop.get_token()), common::OperationCanceledError);
  cancel.join();
  EXPECT_EQ(
      Shell(Db(),
            "SELECT (SELECT COUNT(*) FROM code_references), (SELECT COUNT(*) FROM code_files),"
            " (SELECT group_concat(name) FROM code_symbols)"),
      "0|1|kept\n");
}

TEST_F(CodeIndexStoreTest, AStorageFailureIsAWarningAndANeutralAnswer) {
  Save({Document(File(kAlpha, "a.py"),
                 {.symbols = {Symbol("a.py", Id("sym_", 1), "f")},
                  .edges = {Edge(Id("edge_", 1), Id("sym_", 1), "g", "calls")}})});
  ExecSql(Db(), "DROP TABLE code_symbols; DROP TABLE code_provider_health;");
  std::vector<CodeProviderHealth> health{
      {.provider_id = "markdown", .status = "ok", .message = ""}};
  std::string log = LoggedWhile([&] {
    Save({Document(File(kAlpha, "a.py"))});
    store_.SaveProviderHealth(health, {});
    EXPECT_THAT(Symbols(), IsEmpty());
    // The edges were found, but the symbol lookup failed: nothing is kept.
    EXPECT_THAT(Graph({.references = "x"}).edges.Items(), IsEmpty());
    EXPECT_FALSE(store_.QueryMarkdown(kAlpha, "a.py", {}).has_value());
  });
  EXPECT_THAT(log,
              HasSubstr("drov: warning: "));
  for (const char* message :
       {"Failed to save code index documents", "Failed to save code provider health",
        "Failed to query code symbols", "Failed to query code graph"}) {
    EXPECT_THAT(log, HasSubstr(message));
  }
  EXPECT_THAT(log, HasSubstr("no such table: code_symbols"));
  // The failed save changed nothing.
  EXPECT_EQ(Count("code_files"), 1);
}

// A database that the gate refuses (here one written by a newer schema):
// every operation gives its neutral answer and says why on standard error.
TEST(CodeIndexStoreGateTest, AFailedGateGivesNeutralAnswersWithAWarning) {
  TempDir dir;
  DrovDataOptions options{(dir.path() / "data").string()};
  {
    SqliteSchemaInitializer creator(options);
    SqliteCodeIndexRepository store(options, creator);
    store.SaveDocuments(std::vector{Document(File(kAlpha, "a.py"),
                                             {.symbols = {Symbol("a.py", Id("sym_", 1), "f")}})},
                        {});
    ExecSql(options.DatabasePath(), "UPDATE schema_metadata SET value = '4';");
  }
  SqliteSchemaInitializer gate(options);
  SqliteCodeIndexRepository store(options, gate);
  std::vector<CodeProviderHealth> health{
      {.provider_id = "markdown", .status = "ok", .message = ""}};
  std::string log = LoggedWhile([&] {
    store.SaveDocuments(std::vector{Document(File(kAlpha, "b.py"))}, {});
    store.SaveProviderHealth(health, {});
    EXPECT_THAT(store.QuerySymbols(kAlpha, {}, {}), IsEmpty());
    CodeGraphResult graph = store.QueryGraph(kAlpha, {.references = "f"}, {});
    EXPECT_TRUE(graph.symbols.empty() && graph.edges.empty() && graph.references.empty());
    EXPECT_THAT(store.QueryDiagnostics(kAlpha, {}), IsEmpty());
    EXPECT_FALSE(store.QueryMarkdown(kAlpha, "a.md", {}).has_value());
    EXPECT_THAT(store.QueryMarkdownSections(kAlpha, "a.md", {}), IsEmpty());
    EXPECT_THAT(store.QueryFileStates(kAlpha, {}), IsEmpty());
    EXPECT_FALSE(store.QueryFileState(kAlpha, "/work/alpha/a.py", {}).has_value());
    store.DeleteFile(kAlpha, "/work/alpha/a.py", {});
  });
  std::string gate_message = gate.Init().Error().message;
  EXPECT_THAT(log, HasSubstr("drov: warning: "));
  EXPECT_THAT(log, HasSubstr("Failed to initialize code provider health storage: " + gate_message));
  size_t count = 0;
  for (size_t at = log.find("Failed to initialize code index storage: " + gate_message);
       at != std::string::npos;
       at = log.find("Failed to initialize code index storage: ", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 9u);
  EXPECT_EQ(QueryOne(options.DatabasePath(), "SELECT COUNT(*) FROM code_files"), "1");
}

}  // namespace
}  // namespace drov::infrastructure::code_intelligence

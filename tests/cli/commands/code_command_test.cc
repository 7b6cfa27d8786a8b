#include "cli/commands/code_command.h"

#include <gtest/gtest.h>

namespace drov::cli::commands {
namespace {

using namespace sdk::code_intelligence;

const ProviderProvenance kTreeSitter{.provider_id = "tree-sitter",
                                     .provider_version = "1.3.0",
                                     .query_version = "tree-sitter-syntactic-graph-1",
                                     .fact_kind = "syntactic",
                                     .confidence = 0.8};
const SourceSpan kSpan{.start_line = 12, .start_column = 5, .end_line = 12, .end_column = 9, .start_byte = 300,
                       .end_byte = 304};

TEST(CodeCommandTextTest, IndexResultMentionsDeletionsOnlyWhenThereAreSome) {
  CodeIndexResult result{.files_indexed = 3, .files_skipped = 1, .symbol_count = 7};
  EXPECT_EQ(CodeCommand::RenderIndexResult(result),
            "Indexed 3 files, skipped 1.\nSymbols: 7, references: 0, edges: 0, diagnostics: 0\n");
  result.files_deleted = 2;
  result.diagnostic_count = 1;
  EXPECT_EQ(CodeCommand::RenderIndexResult(result),
            "Indexed 3 files, skipped 1, deleted 2.\nSymbols: 7, references: 0, edges: 0, diagnostics: 1\n");
}

TEST(CodeCommandTextTest, ARunThatChangedNothingSaysTheIndexIsUpToDate) {
  EXPECT_EQ(CodeCommand::RenderIndexResult({.files_skipped = 4, .files_unchanged = 738}),
            "Index up to date: 738 files unchanged.\n");
  // A deletion is a change; so is a file parsed again.
  EXPECT_EQ(CodeCommand::RenderIndexResult({.files_unchanged = 5, .files_deleted = 1}),
            "Indexed 0 files, skipped 0, deleted 1.\nSymbols: 0, references: 0, edges: 0, diagnostics: 0\n");
  EXPECT_EQ(CodeCommand::RenderIndexResult({.files_indexed = 1, .files_unchanged = 5}),
            "Indexed 1 files, skipped 0.\nSymbols: 0, references: 0, edges: 0, diagnostics: 0\n");
}

// Every skipped file is named with its reason (one skipped for its budget
// by its warning); files of no known language are counted on a line of
// their own.
TEST(CodeCommandTextTest, IndexResultNamesEverySkippedFile) {
  CodeIndexResult result{
      .files_indexed = 2,
      .files_skipped = 188,
      .warnings = {"Skipped 'gen/app.min.js': extracting its facts took too long."},
      .files_unsupported = 185,
      .skipped_files = {
          {"vendor/big.js", "size"}, {"loop.py", "link"}, {"gen/app.min.js", "budget"}}};
  EXPECT_EQ(CodeCommand::RenderIndexResult(result),
            "Indexed 2 files, skipped 188.\nSymbols: 0, references: 0, edges: 0, diagnostics: 0\n"
            "Skipped 'gen/app.min.js': extracting its facts took too long.\n"
            "Skipped vendor/big.js: over 1000000 bytes.\n"
            "Skipped loop.py: a link that dangles, loops or leads out of the project.\n"
            "Files of no known language: 185 (not indexed).\n");
  // A run with nothing to parse still names what it leaves out.
  EXPECT_EQ(
      CodeCommand::RenderIndexResult(
          {.files_skipped = 1, .files_unchanged = 7, .skipped_files = {{"vendor/big.js", "size"}}}),
      "Index up to date: 7 files unchanged.\nSkipped vendor/big.js: over 1000000 bytes.\n");
}

TEST(CodeCommandTextTest, IndexResultNamesFilesWithoutSymbolsAndSkippedOnes) {
  CodeIndexResult result{.files_indexed = 2, .files_skipped = 1, .diagnostic_count = 2,
                         .files_without_symbols = 1,
                         .warnings = {"Skipped 'big.h': extracting its facts took more than 5000 ms of CPU time."}};
  EXPECT_EQ(CodeCommand::RenderIndexResult(result),
            "Indexed 2 files, skipped 1.\nSymbols: 0, references: 0, edges: 0, diagnostics: 2\n"
            "Files without symbols: 1 (`drov code diagnostics` names them).\n"
            "Skipped 'big.h': extracting its facts took more than 5000 ms of CPU time.\n");
}

TEST(CodeCommandTextTest, SymbolLinesArePaddedAndNeverCut) {
  std::vector<CodeSymbol> symbols{
      {.id = "sym_1", .file_path = "src/a.py", .name = "save", .kind = "function", .span = kSpan},
      {.id = "sym_2", .file_path = "b.ts", .name = std::string(33, 'n'), .kind = "interface_x",
       .span = {.start_line = 1, .start_column = 1}},
      {.id = "sym_3", .file_path = "c.py", .name = "caf\xC3\xA9", .kind = "class", .span = kSpan}};
  EXPECT_EQ(CodeCommand::RenderSymbols(symbols),
            "sym_1 function   save                             src/a.py:12:5\n"
            "sym_2 interface_x " + std::string(33, 'n') + " b.ts:1:1\n"
            "sym_3 class      caf\xC3\xA9                             c.py:12:5\n");
  EXPECT_EQ(CodeCommand::RenderSymbols({}), "");
}

// An edge from a symbol shows its name and where in which file it stands
// (`--callers` showed an id and a line without a file); an edge from a
// file shows the file; a source no longer indexed keeps its id.
TEST(CodeCommandTextTest, GraphPrintsEdgesThenReferences) {
  CodeGraphResult graph;
  CodeDependencyEdge call{.source_id = "sym_a", .target_id = "sym_b", .kind = "calls", .source_span = kSpan,
                          .target_name = "save", .target_resolution_status = "resolved", .provenance = kTreeSitter};
  CodeDependencyEdge gone = call;
  gone.source_id = "sym_gone";
  CodeDependencyEdge import{.source_id = "src/a.py", .target_id = "os", .kind = "implementations",
                            .source_span = kSpan, .target_resolution_status = "external-name",
                            .provenance = kTreeSitter.WithConfidence(1.0)};
  CodeDependencyEdge spanless{.source_id = "src/a.py", .target_id = "os", .kind = "imports",
                              .target_resolution_status = "external-name", .provenance = kTreeSitter};
  graph.edges = {call, gone, import, spanless};
  graph.references = {CodeReference{.file_path = "src/a.py", .kind = "identifier", .target = "Foo", .span = kSpan,
                                    .provenance = kTreeSitter.WithConfidence(0.45)}};
  graph.symbols = {CodeSymbol{.id = "sym_a", .file_path = "fmt/print.go", .name = "tooLarge"}};
  EXPECT_EQ(CodeCommand::RenderGraph(graph),
            "calls      tooLarge -> save (sym_b) [resolved] tree-sitter/0.80 fmt/print.go:12:5\n"
            "calls      sym_gone -> save (sym_b) [resolved] tree-sitter/0.80 12:5\n"
            "implementations src/a.py -> os [external-name] tree-sitter/1.00 src/a.py:12:5\n"
            "imports    src/a.py -> os [external-name] tree-sitter/0.80\n"
            "identifier src/a.py:12:5 -> Foo [tree-sitter/0.45]\n");
  EXPECT_EQ(CodeCommand::RenderGraph({}), "");
}

TEST(CodeCommandTextTest, DiagnosticsOrTheEmptyLine) {
  EXPECT_EQ(CodeCommand::RenderDiagnostics({}), "No code intelligence diagnostics recorded.\n");
  std::vector<CodeDiagnostic> diagnostics{{.file_path = "bad.py", .severity = "warning", .code = "provider-fallback",
                                           .message = "grammar exploded"}};
  EXPECT_EQ(CodeCommand::RenderDiagnostics(diagnostics),
            "warning provider-fallback        bad.py grammar exploded\n");
}

}  // namespace
}  // namespace drov::cli::commands

#include "infrastructure/mcp/tools/drov_code_tool.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/sha256.h"
#include "infrastructure/mcp/mcp_tool_result.h"
#include "infrastructure/mcp/tools/tool_test_doubles.h"
#include "test_support.h"

namespace drov::infrastructure::mcp::tools {
namespace {

namespace fs = std::filesystem;
using protocol::McpCallToolResult;
using sdk::code_intelligence::CodeDiagnostic;
using sdk::code_intelligence::CodeFileIdentity;
using sdk::code_intelligence::CodeReference;
using sdk::code_intelligence::CodeStructureDocument;
using sdk::code_intelligence::CodeSymbol;
using sdk::code_intelligence::ImmutableList;
using sdk::code_intelligence::SourceSpan;

class DrovCodeToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = (top_.path() / "proj").string();
    top_.Write("proj/src/a.cs", "class A {}\n");
    fs::create_directory_symlink("..", fs::path(root_) / "up");
    detector_.root = root_;
  }

  McpCallToolResult Code(const std::string& action, std::optional<std::string> path = std::nullopt,
                         std::optional<std::string> symbol = std::nullopt) {
    return tool_.Execute(action, path, symbol, {});
  }
  static std::string Text(const McpCallToolResult& result) { return McpToolResult::TextOf(result); }

  testing::TempDir top_;
  std::string root_;
  FixedRootDetector detector_;
  FakeCodeIndex index_;
  OneSessionResolver resolver_;
  RecordingLedger ledger_;
  McpRuntimeOptions options_;
  std::vector<std::pair<CodeFileIdentity, std::string>> parsed_;
  DrovCodeTool tool_{detector_,
                     [this](const CodeFileIdentity& identity, std::string_view content, std::stop_token) {
                       parsed_.emplace_back(identity, std::string(content));
                       CodeStructureDocument document;
                       document.file = identity;
                       return document;
                     },
                     index_, resolver_, ledger_, options_};
};

TEST_F(DrovCodeToolTest, RefusalsAndUnknownActions) {
  struct Case {
    bool read_only;
    std::string action;
    std::optional<std::string> path;
    std::string text;
    bool recorded;
  };
  const std::string unknown = "'. Valid actions: index, symbols, references, graph, diagnostics.";
  const Case cases[] = {
      {true, "index", std::nullopt, "SUMMARY\nRead-only mode: action 'index' is not permitted.", false},
      {true, "Symbols", std::nullopt, "SUMMARY\nUnknown action 'Symbols" + unknown, true},
      {false, "Index", std::nullopt, "SUMMARY\nUnknown action 'Index" + unknown, true},
      {false, "", std::nullopt, "SUMMARY\nUnknown action '" + unknown, true},
      {false, "index", "..", "SUMMARY\nError: path escapes project root.", true},
      {false, "index", "up", "SUMMARY\nError: path escapes project root.", true},
      {false, "index", "/", "SUMMARY\nError: path escapes project root.", true},
  };
  for (const Case& c : cases) {
    options_.read_only = c.read_only;
    const std::size_t before = ledger_.calls().size();
    const McpCallToolResult result = Code(c.action, c.path);
    EXPECT_EQ(Text(result), c.text) << c.action;
    EXPECT_EQ(result.is_error, std::optional<bool>(true)) << c.action;
    EXPECT_EQ(ledger_.calls().size(), before + (c.recorded ? 1 : 0)) << c.action;
  }
  EXPECT_TRUE(index_.saved.empty());
}

TEST_F(DrovCodeToolTest, QueriesListWhatTheIndexAnswers) {
  options_.read_only = true;  // reading the index is never refused
  CodeSymbol symbol;
  symbol.kind = "class";
  symbol.name = "Widget";
  symbol.file_path = "src/w.ts";
  symbol.span = SourceSpan{.start_line = 3};
  CodeReference reference;
  reference.kind = "call";
  reference.target = "Widget";
  reference.file_path = "src/main.ts";
  reference.span = SourceSpan{.start_line = 9};
  struct Case {
    std::string action;
    std::optional<std::string> symbol;
    bool filled;
    std::string text;
  };
  const Case cases[] = {
      {"symbols", "Wid", true, "SUMMARY\nFound 1 symbol(s).\n\nREFERENCES\n  class Widget in src/w.ts:3"},
      {"symbols", "Wid", false, "SUMMARY\nNo symbols found."},
      {"references", "Widget", true,
       "SUMMARY\nFound 2 reference(s).\n\nREFERENCES\n  call Widget in src/main.ts:9\n  call Widget in src/main.ts:9"},
      {"references", "Widget", false, "SUMMARY\nNo references found for 'Widget'."},
      {"references", std::nullopt, false, "SUMMARY\nNo references found for ''."},
      {"graph", "Widget", true, "SUMMARY\nGraph: 1 symbol(s), 0 edge(s), 2 reference(s)."},
      {"graph", std::nullopt, false, "SUMMARY\nGraph: 0 symbol(s), 0 edge(s), 0 reference(s)."},
  };
  for (const Case& c : cases) {
    index_.symbols = c.filled ? std::vector<CodeSymbol>{symbol} : std::vector<CodeSymbol>{};
    index_.graph = {};
    if (c.filled) {
      index_.graph.symbols = ImmutableList<CodeSymbol>({symbol});
      index_.graph.references = ImmutableList<CodeReference>({reference, reference});
    }
    const McpCallToolResult result = Code(c.action, "src/", c.symbol);
    EXPECT_EQ(Text(result), c.text) << c.action;
    EXPECT_FALSE(result.is_error.has_value());
  }
  ASSERT_FALSE(index_.symbol_queries.empty());
  EXPECT_EQ(index_.symbol_queries[0].query, "Wid");
  EXPECT_EQ(index_.symbol_queries[0].path, "src/");
  EXPECT_FALSE(index_.symbol_queries[0].kind.has_value());
  ASSERT_FALSE(index_.graph_queries.empty());
  EXPECT_EQ(index_.graph_queries[0].symbol_id, "Widget");
  EXPECT_EQ(index_.graph_queries[0].references, "Widget");
  EXPECT_EQ(index_.graph_queries[0].path, "src/");
  EXPECT_EQ(index_.graph_queries[0].depth, 1);
  for (const std::string& root : index_.roots_asked) EXPECT_EQ(root, root_);
  EXPECT_EQ(ledger_.calls().back().args, R"({"action":"graph","path":"src/"})");
}

// An answer cut at its limit says so, with the total the store counted.
TEST_F(DrovCodeToolTest, ACappedAnswerSaysSo) {
  CodeSymbol symbol;
  symbol.kind = "function";
  symbol.name = "f";
  symbol.file_path = "a.py";
  index_.symbols.assign(500, symbol);
  index_.symbol_total = 2109;
  EXPECT_TRUE(
      Text(Code("symbols", "", "f"))
          .starts_with(
              "SUMMARY\nFound the first 500 of 2109 symbol(s); one answer holds at most 500.\n"));
  index_.symbol_total = std::nullopt;  // not counted
  EXPECT_TRUE(
      Text(Code("symbols", "", "f"))
          .starts_with(
              "SUMMARY\nFound the first 500 of more symbol(s); one answer holds at most 500.\n"));
  index_.symbol_total = 500;  // exactly full: nothing was cut
  EXPECT_TRUE(Text(Code("symbols", "", "f")).starts_with("SUMMARY\nFound 500 symbol(s).\n"));
}

TEST_F(DrovCodeToolTest, DiagnosticsCountAllAndListFifty) {
  EXPECT_EQ(Text(Code("diagnostics")), "SUMMARY\nNo diagnostics.");
  for (int i = 0; i < 120; ++i) {
    CodeDiagnostic diagnostic;
    diagnostic.severity = "warning";
    diagnostic.file_path = "f" + std::to_string(i) + ".cs";
    diagnostic.code = "W1";
    diagnostic.message = "m";
    if (i != 0) diagnostic.span = SourceSpan{.start_line = i};
    index_.diagnostics.push_back(diagnostic);
  }
  const std::string text = Text(Code("diagnostics"));
  EXPECT_EQ(text.rfind("SUMMARY\nFound 120 diagnostic(s).\n\nDETAILS\n  [warning] f0.cs: W1 m\n"
                       "  [warning] f1.cs:1 W1 m\n",
                       0),
            0u)
      << text;
  EXPECT_TRUE(text.ends_with("  [warning] f49.cs:49 W1 m")) << text;
}

TEST_F(DrovCodeToolTest, IndexParsesUpTo500FilesUnderTheCodeIndexsIdentities) {
  for (int i = 0; i < 600; ++i) top_.Write("proj/many/c" + std::to_string(1000 + i) + ".cs", "class C {}\n");
  for (const char* excluded : {"bin/x.cs", "obj/x.cs", ".git/x.cs", "node_modules/x.cs"}) {
    top_.Write(std::string("proj/aaa/") + excluded, "class X {}\n");
  }
  top_.Write("proj/web/b.js", "function b() {}\n");
  top_.Write("proj/web/a.ts", "export class A {}\n");
  top_.Write("proj/web/.hidden.ts", "let h = 1;\n");
  top_.Write("proj/web/readme.md", "# no\n");

  const std::string web = root_ + "/web";
  EXPECT_EQ(Text(Code("index", "web")), "SUMMARY\nIndexed 3 file(s) under '" + web + "'.\n\nSTATS\nfiles=3");
  ASSERT_EQ(parsed_.size(), 3u);
  EXPECT_EQ(parsed_[0].first.relative_path, "web/.hidden.ts");
  EXPECT_EQ(parsed_[1].first.relative_path, "web/a.ts");
  EXPECT_EQ(parsed_[2].first.relative_path, "web/b.js");
  const CodeFileIdentity& ts = parsed_[1].first;
  EXPECT_EQ(ts.language, "typescript");
  EXPECT_EQ(ts.project_root, root_);
  EXPECT_EQ(ts.path, web + "/a.ts");
  EXPECT_EQ(ts.content_hash, common::Sha256Hex("export class A {}\n"));
  EXPECT_EQ(ts.size_bytes, 18);
  EXPECT_GT(ts.mtime_ms, 0);
  EXPECT_EQ(parsed_[2].first.language, "javascript");
  EXPECT_EQ(index_.saved.size(), 3u);

  parsed_.clear();
  index_.saved.clear();
  EXPECT_EQ(Text(Code("index")), "SUMMARY\nIndexed 500 file(s) under '" + root_ + "'.\n\nSTATS\nfiles=500");
  ASSERT_EQ(parsed_.size(), 500u);
  EXPECT_EQ(parsed_[0].first.relative_path, "many/c1000.cs");
  EXPECT_EQ(parsed_[0].first.language, "c-sharp");
  EXPECT_EQ(index_.saved.size(), 500u);
  EXPECT_EQ(ledger_.calls().back().args, R"({"action":"index"})");
}

TEST_F(DrovCodeToolTest, IndexOfSomethingThatIsNoDirectoryRaisesAndSavesNothing) {
  EXPECT_THROW(Code("index", "src/a.cs"), std::exception);
  EXPECT_THROW(Code("index", "missing"), std::exception);
  EXPECT_TRUE(index_.saved.empty());
  EXPECT_TRUE(ledger_.calls().empty());
}

}  // namespace
}  // namespace drov::infrastructure::mcp::tools

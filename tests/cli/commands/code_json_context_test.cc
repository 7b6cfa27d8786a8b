#include "cli/commands/code_json_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/time_format.h"

namespace drov::cli::commands {
namespace {

using namespace sdk::code_intelligence;

const ProviderProvenance kProvenance{.provider_id = "regex-fallback",
                                     .provider_version = "1",
                                     .query_version = "regex-1",
                                     .fact_kind = "heuristic",
                                     .confidence = 0.45};
const SourceSpan kSpan{.start_line = 2, .start_column = 5, .end_line = 2, .end_column = 8, .start_byte = 14, .end_byte = 17};

constexpr char kProvenanceJson[] =
    R"({"providerId":"regex-fallback","providerVersion":"1","queryVersion":"regex-1","factKind":"heuristic","confidence":0.45})";
constexpr char kSpanJson[] = R"({"startLine":2,"startColumn":5,"endLine":2,"endColumn":8,"startByte":14,"endByte":17})";

MarkdownSection Section(std::string heading) {
  return MarkdownSection{.id = "sym_00000000000000aa",
                         .file_path = "docs/guide.md",
                         .heading_text = heading,
                         .heading_level = 2,
                         .heading_path = "Guide/" + heading,
                         .heading_anchor = "install",
                         .start_line = 3,
                         .end_line = 9,
                         .start_byte = 20,
                         .end_byte = 90,
                         .text = "## " + heading + "\n\ttabbed",
                         .plain_text = std::nullopt,
                         .provenance = kProvenance};
}

TEST(CodeJsonContextTest, FactsWithAbsentMembersWrittenAsNull) {
  CodeSymbol symbol{.id = "sym_0123456789abcdef",
                    .file_path = "src/a.py",
                    .language = "python",
                    .name = "load",
                    .kind = "function",
                    .parent_id = std::nullopt,
                    .span = kSpan,
                    .provenance = kProvenance};
  EXPECT_EQ(CodeJsonContext::Serialize(std::vector{symbol}),
            std::string(R"([{"id":"sym_0123456789abcdef","filePath":"src/a.py","language":"python","name":"load",)") +
                R"("kind":"function","parentId":null,"span":)" + kSpanJson + R"(,"provenance":)" + kProvenanceJson +
                "}]");

  CodeDependencyEdge edge{.id = "edge_0123456789abcdef",
                          .source_id = "src/a.py",
                          .target_id = "os",
                          .kind = "imports",
                          .source_span = std::nullopt,
                          .target_name = std::nullopt,
                          .target_resolution_status = "external-name",
                          .provenance = kProvenance.WithConfidence(1.0)};
  CodeReference reference{.id = "ref_0123456789abcdef",
                          .file_path = "src/a.py",
                          .kind = "import",
                          .target = "os",
                          .span = kSpan,
                          .provenance = kProvenance};
  CodeGraphResult graph{.symbols = {}, .edges = {edge}, .references = {reference}};
  EXPECT_EQ(
      CodeJsonContext::Serialize(graph),
      std::string(
          R"({"symbols":[],"edges":[{"id":"edge_0123456789abcdef","sourceId":"src/a.py",)") +
          R"("targetId":"os","kind":"imports","sourceSpan":null,"targetName":null,)" +
          R"("targetResolutionStatus":"external-name","provenance":{"providerId":"regex-fallback",)" +
          R"("providerVersion":"1","queryVersion":"regex-1","factKind":"heuristic","confidence":1}}],)" +
          R"("references":[{"id":"ref_0123456789abcdef","filePath":"src/a.py","kind":"import","target":"os",)" +
          R"("span":)" + kSpanJson + R"(,"provenance":)" + kProvenanceJson + "}]" +
          R"(,"truncated":false,"totalEdges":1,"totalReferences":1})");
  EXPECT_EQ(CodeJsonContext::Serialize(CodeGraphResult{}),
            R"({"symbols":[],"edges":[],"references":[],"truncated":false,"totalEdges":0,)"
            R"("totalReferences":0})");
  // A cut list says so, with its total when it was counted.
  EXPECT_THAT(CodeJsonContext::Serialize(CodeGraphResult{}, {.truncated = true, .total = 2809},
                                         {.truncated = true}),
              ::testing::EndsWith(R"("truncated":true,"totalEdges":2809,"totalReferences":null})"));
  EXPECT_EQ(
      CodeJsonContext::Serialize(std::vector<CodeSymbol>{}, {.truncated = true, .total = 2109}),
      R"({"symbols":[],"truncated":true,"total":2109})");
  EXPECT_EQ(CodeJsonContext::Serialize(std::vector<CodeDiagnostic>{}, {.truncated = true}),
            R"({"diagnostics":[],"truncated":true,"total":null})");

  CodeDiagnostic diagnostic{.id = "diag_0123456789abcdef",
                            .file_path = "src/a.py",
                            .severity = "warning",
                            .code = "provider-fallback",
                            .message = "grammar <failed> & \"gave up\"",
                            .span = std::nullopt,
                            .provenance = kProvenance};
  EXPECT_EQ(CodeJsonContext::Serialize(std::vector{diagnostic}),
            std::string(R"([{"id":"diag_0123456789abcdef","filePath":"src/a.py","severity":"warning",)") +
                R"("code":"provider-fallback","message":"grammar \u003Cfailed\u003E \u0026 \u0022gave up\u0022",)" +
                R"("span":null,"provenance":)" + kProvenanceJson + "}]");
  EXPECT_EQ(CodeJsonContext::Serialize(std::vector<CodeDiagnostic>{}), "[]");
  EXPECT_EQ(CodeJsonContext::Serialize(std::vector<CodeSymbol>{}), "[]");
}

TEST(CodeJsonContextTest, IndexResultWithProviderHealthTimes) {
  auto at = [](const char* text) { return *common::ParseIso8601(text); };
  CodeIndexResult result{
      .files_indexed = 3,
      .files_skipped = 1,
      .files_deleted = 0,
      .symbol_count = 12,
      .reference_count = 40,
      .edge_count = 7,
      .diagnostic_count = 1,
      .provider_health = {{"tree-sitter", "ok", "15 grammars", at("2026-01-02T03:04:05+00:00")},
                          {"markdown", "warn", "", at("2026-01-02T03:04:05.5+00:00")}},
      .files_without_symbols = 2,
      .warnings = {"Skipped 'a.h': over <budget>."},
      .files_unsupported = 4,
      .skipped_files = {{"big.js", "size"}, {"a.h", "budget"}}};
  EXPECT_EQ(
      CodeJsonContext::Serialize(result),
      R"({"filesIndexed":3,"filesSkipped":1,"filesDeleted":0,"symbolCount":12,"referenceCount":40,)"
      R"("edgeCount":7,"diagnosticCount":1,"providerHealth":[)"
      R"({"providerId":"tree-sitter","status":"ok","message":"15 grammars","checkedAt":"2026-01-02T03:04:05+00:00"},)"
      R"({"providerId":"markdown","status":"warn","message":"","checkedAt":"2026-01-02T03:04:05.5+00:00"}],)"
      R"("filesWithoutSymbols":2,"warnings":["Skipped \u0027a.h\u0027: over \u003Cbudget\u003E."],)"
      R"("filesUnsupported":4,"skippedFiles":[{"path":"big.js","reason":"size"},)"
      R"({"path":"a.h","reason":"budget"}]})");
}

TEST(CodeJsonContextTest, MarkdownResultMembersFollowTheOptions) {
  struct Case {
    const char* what;
    MarkdownQueryJsonResult value;
    std::string expected;
  };
  const std::string section_json =
      std::string(R"({"id":"sym_00000000000000aa","filePath":"docs/guide.md","headingText":"Caf\u00E9 \u0026 \u003Cb\u003E",)") +
      R"("headingLevel":2,"headingPath":"Guide/Caf\u00E9 \u0026 \u003Cb\u003E","headingAnchor":"install",)" +
      R"("startLine":3,"endLine":9,"startByte":20,"endByte":90,"text":"## Caf\u00E9 \u0026 \u003Cb\u003E\n\ttabbed",)" +
      R"("plainText":null,"provenance":)" + kProvenanceJson + "}";
  const std::vector<Case> cases = {
      {"table of contents only",
       {.file_path = "docs/guide.md", .toc = std::vector{Section("Café & <b>")}},
       R"({"filePath":"docs/guide.md","frontmatter":null,"toc":[)" + section_json +
           R"(],"section":null,"sections":null,"sectionMatched":null})"},
      {"a section that matched nothing",
       {.file_path = "guide.md", .section = "Nope", .sections = std::vector<MarkdownSection>{}, .section_matched = false},
       R"({"filePath":"guide.md","frontmatter":null,"toc":null,"section":"Nope","sections":[],"sectionMatched":false})"},
      {"front matter and a match",
       {.file_path = "g.md",
        .frontmatter = "title: x",
        .section = "Install",
        .sections = std::vector{Section("Café & <b>")},
        .section_matched = true},
       R"({"filePath":"g.md","frontmatter":"title: x","toc":null,"section":"Install","sections":[)" + section_json +
           R"(],"sectionMatched":true})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeJsonContext::Serialize(c.value), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace drov::cli::commands

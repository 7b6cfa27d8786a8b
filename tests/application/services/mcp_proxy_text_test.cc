#include <gtest/gtest.h>

#include "application/services/mcp_response_compression_service.h"
#include "application/services/mcp_tool_search_index.h"

namespace drov::application::services {
namespace {

using domain::mcp::CompressionHint;
using domain::mcp::McpResult;
using domain::mcp::McpSchemaManifest;
using domain::mcp::McpToolSchema;

TEST(McpResponseCompressionTest, ShapesTheAnswerAsTheHintAsks) {
  const std::string blocks =
      R"([{"type":"text","text":"a  \n\n b"},{"type":"image","data":"AA==","mimeType":"image/png"},)"
      R"({"type":"text","text":"c"}])";
  struct Case {
    std::string raw;
    std::optional<CompressionHint> hint;
    std::string expected;
  };
  const Case cases[] = {
      // An image leaves a line that names it.
      {blocks, std::nullopt, "a\n b\n[image: image/png, 1 bytes]\nc"},
      {blocks, CompressionHint::kSummary, "a\n b\n[image: image/png, 1 bytes]\nc"},
      {blocks, CompressionHint::kRaw, "as assembled  "},
      {R"([ {"type": "text", "text": "x"} ])", CompressionHint::kStructured, R"([{"type":"text","text":"x"}])"},
      {"null", CompressionHint::kStructured, "null"},
      {"not json  \n\n  second", CompressionHint::kStructured, "not json\n  second"},
      {R"([{"type":"image","data":"AA==","mimeType":"image/png"}])", std::nullopt, "[image: image/png, 1 bytes]"},
      {R"([{"type":"audio","data":"AAAA"}])", std::nullopt, "[audio: 3 bytes]"},
      {R"([{"type":"text","text":"  "}])", std::nullopt, R"([{"type":"text","text":"  "}])"},
      {R"([{"type":5,"text":"x"}])", std::nullopt, R"([{"type":5,"text":"x"}])"},
      {"  text\r\nwith CRLF  \r\n", std::nullopt, "text\nwith CRLF"},
      // Resources have no text block of their own: their fields are the answer.
      {R"([{"type":"text","text":"see"},{"type":"resource_link","uri":"file:///a","name":"a"}])",
       CompressionHint::kSummary, "see\n{\"type\":\"resource_link\",\"uri\":\"file:///a\",\"name\":\"a\"}"},
      {R"([{"type":"resource", "resource":{"uri":"x://1","text":"one"}}])", std::nullopt,
       R"({"type":"resource","resource":{"uri":"x://1","text":"one"}})"},
  };
  McpResponseCompressionService service;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    McpResult result;
    result.raw_response.raw_json = c.raw;
    result.compressed_response = "as assembled  ";
    EXPECT_EQ(service.Compress(result, c.hint).compressed_response, c.expected);
  }
  McpResult failed;
  failed.is_error = true;
  failed.raw_response.raw_json = blocks;
  failed.compressed_response = "denied";
  EXPECT_EQ(service.Compress(failed, CompressionHint::kStructured).compressed_response, "denied");
}

McpToolSchema Tool(std::string name, std::string description = "", std::string schema = "{}") {
  return McpToolSchema{std::move(name), std::move(description), {std::move(schema)}};
}

TEST(McpToolSearchIndexTest, ScoresOverlapAndNameBonuses) {
  McpToolSearchIndex index;
  McpSchemaManifest manifest;
  manifest.servers = {{"gh", {Tool("create_issue", "Create an issue"), Tool("list_repos", "List repositories")}},
                      {"every", {Tool("echo", "Echoes back", R"({"properties":{"repository":{}}})")}}};
  auto score = [&](const char* query) {
    std::map<std::string, double> scores;
    for (const auto& r : index.Search(manifest, query)) scores[r.server_name + "/" + r.tool_name] = r.score;
    return scores;
  };
  // gh create_issue "Create an issue" {}: tokens gh, create, issue, an (4).
  EXPECT_DOUBLE_EQ(score("Create_Issue")["gh/create_issue"], 2.0 / 4 + 0.6);
  EXPECT_DOUBLE_EQ(score("create issue")["gh/create_issue"], 2.0 / 4 + 0.4);
  EXPECT_DOUBLE_EQ(score("issue issue")["gh/create_issue"], 1.0 / 4 + 0.4);
  EXPECT_DOUBLE_EQ(score("an")["gh/create_issue"], 1.0 / 4);
  EXPECT_EQ(score("gh").size(), 2u);  // the server name is part of every tool text
  EXPECT_EQ(score("repository"), (std::map<std::string, double>{{"every/echo", 1.0 / 6}}));
  EXPECT_EQ(score("ECHO"), score("echo"));
  EXPECT_TRUE(index.Search(manifest, "   ").empty());
  EXPECT_TRUE(index.Search(manifest, "-- !! _").empty());
}

TEST(McpToolSearchIndexTest, TiesKeepManifestOrderAndOnlyBmpLettersMakeTokens) {
  McpToolSearchIndex index;
  McpSchemaManifest manifest;
  manifest.servers = {{"a", {Tool("search", "Find")}}, {"b", {Tool("search", "Find")}}};
  auto results = index.Search(manifest, "Search");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].server_name, "a");
  EXPECT_EQ(results[0].score, results[1].score);

  EXPECT_EQ(McpToolSearchIndex::Tokenise("caf\u00e9-Ma\u00df x\U0001D400y \u2167 a_b"),
            (McpToolSearchIndex::TokenSet{"caf\u00e9", "ma\u00df", "x", "y", "a", "b"}));
}

}  // namespace
}  // namespace drov::application::services

// What of an upstream answer and tool listing reaches the user and the
// agent, against the reference server-everything: an image leaves a line in
// the text; the structured result, the blocks' annotations and the tools'
// titles, annotations and output schemas stay in the JSON forms.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/serve_session.h"
#include "test_support.h"

namespace drov::testing {
namespace {

using nlohmann::json;

const std::filesystem::path kPeers = DROV_PEERS;

class McpAnswerContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path every = kPeers / "node_modules/@modelcontextprotocol/server-everything/dist/index.js";
    ASSERT_TRUE(std::filesystem::exists(every)) << "test peers missing (run scripts/setup.sh)";
    const std::string servers =
        json{{"servers", {{{"name", "every"}, {"transport", "stdio"}, {"endpoint", "node " + every.string() + " stdio"}}}}}
            .dump();
    dir_.Write("mcp-servers.json", servers);
    dir_.Write(".drov/mcp-servers.json", servers);  // where ServeSession keeps its data
  }

  ProcessRun Drov(std::vector<std::string> args) {
    RunSpec spec;
    spec.cwd = dir_.path();
    spec.env["DROV_STORAGE_PATH"] = dir_.path().string();
    args.insert(args.begin(), "mcp");
    return RunDrov(args, spec);
  }

  TempDir dir_;
};

TEST_F(McpAnswerContentTest, AnImageLeavesALineWithItsTypeMimeTypeAndSize) {
  // The tiny image the server sends in Base64 is 4033 bytes.
  const std::string line = "[image: image/png, 4033 bytes]";
  for (const char* hint : {"summary", "raw"}) {
    SCOPED_TRACE(hint);
    ProcessRun run = Drov({"invoke", "--server", "every", "--tool", "get-tiny-image", "--hint", hint});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("requested:\n" + line + "\nThe image above"), std::string::npos) << run.out;
  }
  ServeSession serve(dir_.path(), dir_.path());
  serve.Call(1, "drov_mcp", {{"action", "invoke"}, {"server", "every"}, {"tool", "get-tiny-image"}});
  EXPECT_NE(serve.TextOf(1).find("\n" + line + "\n"), std::string::npos);
}

TEST_F(McpAnswerContentTest, StructuredContentAndAnnotationsStayInTheJsonForms) {
  ProcessRun run = Drov({"invoke", "--server", "every", "--tool", "get-structured-content", "--arguments",
                         R"({"location":"Chicago"})", "--json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json result = json::parse(run.out);
  const json structured = json::parse(result["structuredContent"]["rawJson"].get<std::string>());
  EXPECT_EQ(structured["conditions"], "Light rain / drizzle");
  EXPECT_EQ(result["isError"], false);

  run = Drov({"invoke", "--server", "every", "--tool", "get-annotated-message", "--arguments",
              R"({"messageType":"error"})", "--json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json blocks = json::parse(json::parse(run.out)["rawResponse"]["rawJson"].get<std::string>());
  EXPECT_EQ(blocks[0]["annotations"]["priority"], 1.0);
  EXPECT_EQ(json::parse(run.out)["structuredContent"], nullptr);

  // The agent asks for the raw forms through drov_mcp.
  ServeSession serve(dir_.path(), dir_.path());
  serve.Call(1, "drov_mcp",
             {{"action", "invoke"},
              {"server", "every"},
              {"tool", "get-structured-content"},
              {"arguments", R"({"location":"Chicago"})"},
              {"hint", "structured"}});
  const std::string text = serve.TextOf(1);
  EXPECT_TRUE(std::regex_search(text, std::regex("\nSTRUCTURED\n\\{\"temperature\":36,.*\\}\nSTATS\n"))) << text;
}

TEST_F(McpAnswerContentTest, SchemaKeepsEachToolsTitleAnnotationsAndOutputSchema) {
  ProcessRun run = Drov({"schema", "--server", "every", "--json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Ordered: the members' order is checked below.
  const nlohmann::ordered_json tools = nlohmann::ordered_json::parse(run.out)["servers"][0]["tools"];
  const nlohmann::ordered_json* structured = nullptr;
  for (const auto& tool : tools) {
    if (tool["name"] == "get-structured-content") structured = &tool;
  }
  ASSERT_NE(structured, nullptr) << run.out;
  EXPECT_EQ((*structured)["title"], "Get Structured Content Tool");
  EXPECT_EQ(json::parse((*structured)["annotations"]["rawJson"].get<std::string>())["readOnlyHint"], true);
  EXPECT_TRUE(json::parse((*structured)["outputSchema"]["rawJson"].get<std::string>())["properties"].contains(
      "humidity"));
  // The members every tool had before come first, unchanged.
  std::vector<std::string> members;
  for (const auto& [name, value] : structured->items()) members.push_back(name);
  EXPECT_EQ(members, (std::vector<std::string>{"name", "description", "inputSchema", "title", "annotations",
                                               "outputSchema"}));
}

}  // namespace
}  // namespace drov::testing

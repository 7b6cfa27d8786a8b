// drov_read, drov_search and drov_code through `drov serve`, driven by the
// MCP TypeScript SDK's stdio client in a git project with links out of and
// inside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "infrastructure/storage/storage_test_support.h"
#include "test_support.h"

namespace drov::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kPeers = DROV_PEERS;

// One entry for the client script. It has no id, because results are matched to calls by position.
json Call(const std::string& tool, const json& arguments) { return {{"name", tool}, {"arguments", arguments}}; }

/// A git project beside a secret outside it, with `docs/key` and `up`
/// linking out, `docs/app-link.py` linking inside, and 1 500 files under
/// node_modules that sort before the sources.
class ServeFileToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = top_.path() / "proj";
    top_.Write("outside/secret.txt", "topsecret outside\n");
    top_.Write("proj/src/app.py", "class Greeter:\n    def hello(self):\n        return greet()\n\n"
                                  "def greet():\n    return 'marmalade'\n");
    top_.Write("proj/src/view.ts", "export class View {\n  render(): void { paint(); }\n}\nfunction paint() {}\n");
    top_.Write("proj/src/Widget.cs", "namespace N {\n  public class Widget {\n    public void Spin() {}\n  }\n}\n");
    top_.Write("proj/hundred.txt", std::string(100, 'h'));
    // The name a_node sorts before docs and src, so a walk in name order meets all 1500 files
    // before the first source.
    for (int i = 0; i < 1500; ++i) top_.Write("proj/a_node/node_modules/p" + std::to_string(i) + ".js", "x\n");
    fs::create_directories(project_ / "docs");
    // An absolute target outside the project. The link itself lies inside, so a check of the
    // path's text alone would let it through.
    fs::create_symlink(top_.path() / "outside" / "secret.txt", project_ / "docs" / "key");
    // A relative target is resolved from the link's own directory, docs, and so reaches src/app.py
    // inside the project.
    fs::create_symlink("../src/app.py", project_ / "docs" / "app-link.py");
    // Points at the parent of the project, so up/outside/secret.txt reaches the secret without any
    // ".." in the requested path.
    fs::create_directory_symlink("..", project_ / "up");
    RunSpec git;
    git.argv = {"git", "init", "-q", "."};
    git.cwd = project_;
    // A fatal failure in SetUp keeps the test body from running without a repository.
    ASSERT_EQ(RunProcess(git).exit_code, 0);
  }

  /// Runs the calls through one `drov serve` and returns their results.
  json Serve(const json& calls, const std::vector<std::string>& options = {}) {
    // Without the SDK the test fails here and gets an empty array, so the caller's fatal size
    // check stops it before any result is indexed.
    if (!fs::exists(kPeers / "node_modules/@modelcontextprotocol/sdk/package.json")) {
      ADD_FAILURE() << "test peer missing (run scripts/setup.sh --tests)";
      return json::array();
    }
    RunSpec spec;
    // Options and calls each travel as one JSON argument, which spares them any shell quoting. The
    // script named after --require is loaded before the client runs.
    spec.argv = {"node", "--require", std::string(DROV_TEST_TOOLS) + "/loopback_listen.cjs",
                 (kPeers / "sdk_client.mjs").string(), DROV_BINARY, json(options).dump(), calls.dump()};
    spec.cwd = project_;
    // Home and data lie beside the project, not in it, so the server's own files cannot turn up in
    // a search or an index. Calls of Serve within one test share this database.
    spec.env["HOME"] = (top_.path() / "home").string();
    spec.env["DROV_STORAGE_PATH"] = (top_.path() / "data").string();
    ProcessRun run = RunProcess(spec);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // EXPECT_EQ does not stop the function, and parsing the output of a failed client could throw,
    // so the exit code is tested again.
    if (run.exit_code != 0) return json::array();
    return json::parse(run.out)["results"];
  }

  // `where` is pasted into the statement as it stands and must be a complete SQL condition. The
  // count comes back as text, hence comparisons with strings such as "4".
  std::string Evidence(const std::string& where) const {
    return QueryOne((top_.path() / "data" / "drov.db").string(),
                    "SELECT COUNT(*) FROM evidence_records WHERE " + where);
  }

  // Each test gets a new fixture and so a new directory, which is why evidence counts start from
  // zero.
  TempDir top_;
  fs::path project_;
};

TEST_F(ServeFileToolsTest, ReadServesProjectFilesAndNothingOutside) {
  const std::string outside = (top_.path() / "outside" / "secret.txt").string();
  // Calls 0 to 3 succeed, 4 to 7 reach for the secret by four different routes, and 8 names a
  // directory. The loops below rely on this order.
  const json results = Serve(json::array({
      Call("drov_read", {{"path", "src/app.py"}, {"mode", "full"}}),
      Call("drov_read", {{"path", "src/app.py"}, {"mode", "outline"}}),
      Call("drov_read", {{"path", "docs/app-link.py"}}),
      Call("drov_read", {{"path", "hundred.txt"}, {"mode", "full"}, {"maxTokens", 10}}),
      Call("drov_read", {{"path", "../outside/secret.txt"}}),
      Call("drov_read", {{"path", outside}}),
      Call("drov_read", {{"path", "docs/key"}}),
      Call("drov_read", {{"path", "up/outside/secret.txt"}}),
      Call("drov_read", {{"path", "src"}}),
  }));
  ASSERT_EQ(results.size(), 9u);
  auto text = [&](size_t i) { return results[i]["text"].get<std::string>(); };
  const std::string app = ReadFile(project_ / "src/app.py");
  // Token count and duration vary from run to run, so the trailer is matched by its shape only, at
  // the end of the text.
  const std::regex stats("\n\nSTATS\ntokens=\\d+ mode=(\\w+) duration=\\d+ms$");
  EXPECT_EQ(text(0).rfind("SUMMARY\nFile: src/app.py\n\nDETAILS\n" + app + "\n\nSTATS\ntokens=", 0), 0u) << text(0);
  EXPECT_EQ(text(1).rfind("SUMMARY\nFile: src/app.py (", 0), 0u) << text(1);
  EXPECT_NE(text(1).find("\n  class Greeter (line 1)\n"), std::string::npos) << text(1);
  EXPECT_NE(text(1).find("\n\nREFERENCES\nsrc/app.py\n\nSTATS\n"), std::string::npos) << text(1);
  // Read through the link, the answer holds the target's text but names the path that was asked
  // for. No mode was given, and this small file comes back whole.
  EXPECT_NE(text(2).find("\n\nDETAILS\n" + app + "\nREFERENCES\ndocs/app-link.py\n\nSTATS\n"), std::string::npos)
      << text(2);
  EXPECT_TRUE(std::regex_search(text(2), stats)) << text(2);
  // The budget is counted at 4 characters a token: 10 tokens keep 40 of the 100 letters, and a
  // marker follows the cut.
  EXPECT_EQ(text(3).rfind("SUMMARY\nFile: hundred.txt\n\nDETAILS\n" + std::string(40, 'h') +
                              "\n...[truncated at ~10 tokens]\n\nSTATS\n",
                          0),
            0u)
      << text(3);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(results[i]["isError"], false) << i;
  // The null stands for the absolute path, which is known only at run time; the loop puts
  // `outside` in its place. The error repeats each path as it was sent.
  const char* escaped[] = {"../outside/secret.txt", nullptr, "docs/key", "up/outside/secret.txt"};
  for (size_t i = 4; i < 8; ++i) {
    const std::string path = escaped[i - 4] ? escaped[i - 4] : outside;
    EXPECT_EQ(text(i), "SUMMARY\nError: path escapes project root: " + path);
    EXPECT_EQ(results[i]["isError"], true);
  }
  EXPECT_EQ(text(8), "SUMMARY\nError: file not found: src");
  // Checks the secret's contents, not its path, since the path does appear in the error texts.
  for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(text(i).find("topsecret"), std::string::npos) << i;

  // Only the four successful reads leave a row. The next query confirms it for the refused paths,
  // each of which contains the word "secret".
  EXPECT_EQ(Evidence("json_extract(payload_json, '$.toolName') = 'drov_read'"), "4");
  EXPECT_EQ(Evidence("payload_json LIKE '%secret%'"), "0");
}

TEST_F(ServeFileToolsTest, SearchFindsSourcesPastManyExcludedFilesAndNeverLeavesTheProject) {
  const json results = Serve(json::array({
      Call("drov_search", {{"query", "MARMALADE"}}),
      Call("drov_search", {{"query", "^def g"}, {"kind", "regex"}}),
      Call("drov_search", {{"query", "("}, {"kind", "regex"}}),
      Call("drov_search", {{"query", "topsecret"}}),
      Call("drov_search", {{"query", ""}}),
  }));
  ASSERT_EQ(results.size(), 5u);
  auto text = [&](size_t i) { return results[i]["text"].get<std::string>(); };
  // docs/app-link.py is a link to a file inside, so it is searched too.
  EXPECT_EQ(text(0),
            "SUMMARY\nFound 2 match(es) for 'MARMALADE'.\n\nREFERENCES\n"
            "  docs/app-link.py:6: return 'marmalade'\n  src/app.py:6: return 'marmalade'");
  EXPECT_EQ(text(1),
            "SUMMARY\nFound 2 match(es) for '^def g'.\n\nREFERENCES\n"
            "  docs/app-link.py:5: def greet():\n  src/app.py:5: def greet():");
  EXPECT_EQ(text(2).rfind("SUMMARY\nError: invalid regex: ", 0), 0u) << text(2);
  EXPECT_EQ(results[2]["isError"], true);
  // Compared in full because the answer repeats the query: a search for "topsecret" in the text
  // would hit even with no leak. Both docs/key and up lead to the file that holds the word.
  EXPECT_EQ(text(3), "SUMMARY\nNo matches for 'topsecret' (text).");
  EXPECT_EQ(text(4), "SUMMARY\nError: query is required.");
  // Five calls leave four rows, so this number is not simply the count of calls.
  EXPECT_EQ(Evidence("json_extract(payload_json, '$.toolName') = 'drov_search'"), "4");
}

TEST_F(ServeFileToolsTest, CodeIndexesQueriesAndFeedsTheSymbolSearch) {
  // The index call has to come first: the lookups after it, and the symbol search at the end, read
  // what it stored. A call without an action looks up symbols.
  const json results = Serve(json::array({
      Call("drov_code", {{"action", "index"}}),
      Call("drov_code", {{"symbol", "Greet"}}),
      Call("drov_code", {{"action", "references"}, {"symbol", "paint"}}),
      Call("drov_code", {{"action", "diagnostics"}}),
      Call("drov_code", {{"action", "index"}, {"path", ".."}}),
      Call("drov_search", {{"query", "Widget"}, {"kind", "symbol"}}),
  }));
  ASSERT_EQ(results.size(), 6u);
  auto text = [&](size_t i) { return results[i]["text"].get<std::string>(); };
  EXPECT_EQ(text(0),
            "SUMMARY\nIndexed 2 file(s) under '" + project_.string() + "'.\n\nSTATS\nfiles=2");  // .cs and .ts
  // Python is not among the index action's extensions.
  EXPECT_EQ(text(1), "SUMMARY\nNo symbols found.");
  EXPECT_EQ(text(2).rfind("SUMMARY\nFound ", 0), 0u) << text(2);
  EXPECT_NE(text(2).find(" paint in src/view.ts:2"), std::string::npos) << text(2);
  EXPECT_EQ(text(3).rfind("SUMMARY\n", 0), 0u);
  EXPECT_EQ(text(4), "SUMMARY\nError: path escapes project root.");
  EXPECT_EQ(text(5).rfind("SUMMARY\nFound ", 0), 0u) << text(5);
  EXPECT_NE(text(5).find(" Widget in src/Widget.cs:2"), std::string::npos) << text(5);

  const std::string db = (top_.path() / "data" / "drov.db").string();
  EXPECT_EQ(QueryOne(db, "SELECT COUNT(*) FROM code_files"), "2");
  EXPECT_EQ(QueryOne(db, "SELECT language FROM code_files WHERE absolute_path LIKE '%Widget.cs'"), "c-sharp");
  // The index call with path ".." was refused and still has a row, unlike a refused drov_read.
  EXPECT_EQ(Evidence("json_extract(payload_json, '$.toolName') = 'drov_code'"), "5");

  // A second server on the same database: the stored index still answers a symbol query, while
  // building it anew is refused.
  const json refused = Serve(json::array({Call("drov_code", {{"action", "index"}}),
                                          Call("drov_code", {{"action", "symbols"}, {"symbol", "View"}})}),
                             {"--read-only"});
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0]["text"], "SUMMARY\nRead-only mode: action 'index' is not permitted.");
  EXPECT_EQ(refused[0]["isError"], true);
  EXPECT_NE(refused[1]["text"].get<std::string>().find(" View in src/view.ts:1"), std::string::npos)
      << refused[1]["text"];
  // One more than before: the symbol query was recorded, the refused index was not.
  EXPECT_EQ(Evidence("json_extract(payload_json, '$.toolName') = 'drov_code'"), "6");
}

TEST_F(ServeFileToolsTest, CSharpFactsOfTheIndexActionEqualThoseOfTheCodeCommand) {
  // An interface, a class that implements it and a method that calls another give the file
  // symbols, references and edges to compare. It must be written before either index runs.
  top_.Write("proj/src/Shapes.cs",
             "using System;\nnamespace Geo {\n  public interface IShape { double Area(); }\n"
             "  public class Circle : IShape {\n    public double Area() { return Math.PI * Radius(); }\n"
             "    private double Radius() => 2;\n  }\n}\n");
  const json results = Serve(json::array({Call("drov_code", {{"action", "index"}, {"path", "src"}})}));
  ASSERT_EQ(results.size(), 1u);
  ASSERT_EQ(results[0]["isError"], false) << results[0]["text"];

  RunSpec spec;
  spec.cwd = project_;
  spec.env["HOME"] = (top_.path() / "home").string();
  // The command gets a database of its own. With a shared one, the comparison would read the same
  // rows twice.
  spec.env["DROV_STORAGE_PATH"] = (top_.path() / "cli-data").string();
  ProcessRun run = RunDrov({"code", "index", "--path", "src"}, spec);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

  // Every column of every fact of the file, in a fixed order.
  const std::pair<const char*, const char*> facts[] = {{"code_symbols", "id"}, {"code_diagnostics", "id"}};
  for (const auto& [table, key] : facts) {
    SCOPED_TRACE(table);
    // Column names come from the database itself, so a column added later is compared without a
    // change here.
    std::vector<std::string> columns =
        QueryColumn((top_.path() / "data" / "drov.db").string(),
                    std::string("SELECT name FROM pragma_table_info('") + table + "')");
    // Builds one text per row. For columns id and name it yields '' || '|' || ifnull(id, '-') ||
    // '|' || ifnull(name, '-'). The ifnull is needed because joining a NULL makes the whole row
    // NULL, and group_concat would then leave the row out.
    std::string row = "''";
    for (const std::string& column : columns) row += " || '|' || ifnull(" + column + ", '-')";
    const std::string sql = std::string("SELECT group_concat(r, char(10)) FROM (SELECT ") + row + " AS r FROM " +
                            table + " WHERE file_path LIKE '%Shapes.cs%' ORDER BY " + key + ")";
    const std::string served = QueryOne((top_.path() / "data" / "drov.db").string(), sql);
    const std::string commanded = QueryOne((top_.path() / "cli-data" / "drov.db").string(), sql);
    EXPECT_EQ(served, commanded);
    // Two empty results would be equal as well, so the symbols are also checked for a known row.
    // This relies on the kind column coming right after the name.
    if (std::string(table) == "code_symbols") {
      EXPECT_NE(served.find("|Circle|class|"), std::string::npos) << served;
    }
  }
  // References and edges name their file and class by numbers each
  // database gives: compared by what those stand for.
  const std::string edges_sql =
      "SELECT group_concat(r, char(10)) FROM (SELECT e.source_id || '|' || c.kind || '|' ||"
      " c.resolution_status || '|' || c.confidence || '|' || e.target_id || '|' || e.start_byte || '|' ||"
      " ifnull(e.start_line, '-') || '|' || ifnull(e.end_line, '-') || '|' || ifnull(e.target_name, '-')"
      " || '|' || ifnull(e.id, '-') AS r FROM code_dependency_edges e"
      " JOIN code_edge_classes c ON c.id = e.class_id"
      " WHERE e.source_id LIKE '%Shapes.cs%' OR e.source_id IN"
      " (SELECT id FROM code_symbols WHERE file_path LIKE '%Shapes.cs%')"
      " ORDER BY e.source_id, c.kind, e.target_id, e.start_byte)";
  const std::string served_edges = QueryOne((top_.path() / "data" / "drov.db").string(), edges_sql);
  // Without this check two databases with no edges at all would pass as equal.
  EXPECT_NE(served_edges, "");
  EXPECT_EQ(served_edges, QueryOne((top_.path() / "cli-data" / "drov.db").string(), edges_sql));
  // The file number serves only to pick the rows and is not part of the text, because the two
  // databases may number the file differently.
  const std::string references_sql =
      "SELECT group_concat(r, char(10)) FROM (SELECT c.kind || '|' || c.provider_id || '|' || c.confidence"
      " || '|' || x.target || '|' || x.start_line || '|' || x.start_column || '|' || x.start_byte || '|' ||"
      " ifnull(x.end_line, '-') || '|' || ifnull(x.id, '-') AS r FROM code_references x"
      " JOIN code_reference_classes c ON c.id = x.class_id"
      " WHERE x.file_id IN (SELECT rowid FROM code_files WHERE path LIKE '%Shapes.cs%')"
      " ORDER BY x.start_byte, c.kind, x.target)";
  const std::string served_references = QueryOne((top_.path() / "data" / "drov.db").string(), references_sql);
  EXPECT_NE(served_references, "");
  EXPECT_EQ(served_references, QueryOne((top_.path() / "cli-data" / "drov.db").string(), references_sql));
  const std::string file_sql =
      "SELECT language || ' ' || content_hash || ' ' || size_bytes || ' ' || provider_id FROM code_files "
      "WHERE absolute_path LIKE '%Shapes.cs'";
  EXPECT_EQ(QueryOne((top_.path() / "data" / "drov.db").string(), file_sql),
            QueryOne((top_.path() / "cli-data" / "drov.db").string(), file_sql));
}

}  // namespace
}  // namespace drov::testing

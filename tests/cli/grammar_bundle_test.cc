// The grammars travel inside the executable: a drov copied alone into an
// empty directory, far from the npm sources it was built from, still parses
// files under the tree-sitter provider.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "infrastructure/storage/storage_test_support.h"
#include "test_support.h"

namespace drov::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(GrammarBundleTest, ACopiedExecutableParsesUnderTreeSitter) {
  const fs::path peers = DROV_PEERS;
  // Checked first, so that a missing npm package is reported with the setup command and not as a
  // failure of the executable.
  ASSERT_TRUE(fs::exists(peers / "node_modules/@modelcontextprotocol/sdk/package.json"))
      << "test peer missing (run scripts/setup.sh --tests)";
  TempDir top;
  fs::create_directories(top.path() / "bin");
  // The bin directory holds nothing else, so a grammar looked up beside the executable would not
  // be found.
  const fs::path drov = top.path() / "bin" / "drov";
  fs::copy_file(DROV_BINARY, drov);
  fs::permissions(drov, fs::perms::owner_all);
  const fs::path project = top.path() / "proj";
  top.Write("proj/src/Widget.cs", "namespace N {\n  public class Widget {\n    public void Spin() {}\n  }\n}\n");
  top.Write("proj/src/view.ts", "export class View {\n  render(): void { paint(); }\n}\n");
  // A third file that must not be counted: the index is expected to report two files, the C# and
  // the TypeScript one.
  top.Write("proj/notes.cobol", "IDENTIFICATION DIVISION.\n");
  RunSpec git;
  git.argv = {"git", "init", "-q", "."};
  git.cwd = project;
  ASSERT_EQ(RunProcess(git).exit_code, 0);

  const json calls = json::array({{{"name", "drov_code"}, {"arguments", {{"action", "index"}}}}});
  RunSpec spec;
  // Node runs the SDK client, which receives the path of the copied executable and the tool calls
  // as JSON text. Its standard output is one JSON document with the replies under "results".
  spec.argv = {"node", "--require", std::string(DROV_TEST_TOOLS) + "/loopback_listen.cjs",
               (peers / "sdk_client.mjs").string(), drov.string(), "[]", calls.dump()};
  spec.cwd = project;
  spec.env["HOME"] = (top.path() / "home").string();
  spec.env["DROV_STORAGE_PATH"] = (top.path() / "data").string();
  ProcessRun run = RunProcess(spec);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(json::parse(run.out)["results"][0]["text"].get<std::string>().find("Indexed 2 file(s)"),
            std::string::npos)
      << run.out;

  const std::string db = (top.path() / "data" / "drov.db").string();
  // The count alone would not tell which provider did the parsing, so the stored rows are read
  // too. Sorting by language in the inner query puts c-sharp before typescript in the joined text.
  EXPECT_EQ(QueryOne(db, "SELECT group_concat(language || ':' || provider_id, ',') FROM "
                         "(SELECT language, provider_id FROM code_files ORDER BY language)"),
            "c-sharp:tree-sitter,typescript:tree-sitter");
}

}  // namespace
}  // namespace drov::testing

// The code and md commands run as a user runs them, in a scratch git
// repository.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/text.h"
#include "test_support.h"

namespace drov {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr char kPython[] =
    "class Store:\n"
    "    def save(self, item):\n"
    "        return item\n"
    "\n"
    "def run():\n"
    "    Store().save(1)\n";

constexpr char kTypeScript[] =
    "interface Foo { go(): void }\n"
    "class Bar implements Foo {\n"
    "  go(): void {}\n"
    "}\n";

constexpr char kGuide[] =
    "---\n"
    "title: Guide\n"
    "---\n"
    "# Guide\n"
    "Intro text.\n"
    "## Install\n"
    "Run the installer.\n"
    "### Linux\n"
    "Use the script.\n"
    "#### Details\n"
    "Fine print.\n";

// Hostile input, the whole suite [label: hostile]
class CodeCommandEndToEndTest : public ::testing::Test {
 protected:
  CodeCommandEndToEndTest() {
    fs::create_directories(project());
    Write("src/a.py", kPython);
    Write("src/b.ts", kTypeScript);
    Write("docs/guide.md", kGuide);
    Write("docs/caf\xC3\xA9.md", "# Caf\xC3\xA9 & <Tea>\n\ttabbed \"text\"\n");
    Write("notes.txt", "not indexed");
    Git({"init", "-q"});
    Git({"add", "-A"});
    Git({"-c", "user.name=t", "-c", "user.email=t@example.com", "commit", "-qm", "fixture"});
  }

  fs::path project() const { return fs::canonical(dir_.path()) / "project"; }
  void Write(const std::string& relative, const std::string& content) const {
    dir_.Write("project/" + relative, content);
  }
  void Git(std::vector<std::string> args) const {
    testing::RunSpec spec;
    spec.argv = {"git"};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.cwd = project();
    ASSERT_EQ(testing::RunProcess(spec).exit_code, 0);
  }
  testing::ProcessRun Drov(std::vector<std::string> args, fs::path cwd = {}) const {
    testing::RunSpec spec;
    spec.env = {{"HOME", (dir_.path() / "home").string()}, {"DROV_STORAGE_PATH", (dir_.path() / "data").string()}};
    spec.cwd = cwd.empty() ? project() : cwd;
    return testing::RunDrov(std::move(args), spec);
  }
  /// Runs a --json form: exit 0, one line, pure ASCII, valid JSON.
  nlohmann::json DrovJson(std::vector<std::string> args, fs::path cwd = {}) const {
    args.push_back("--json");
    testing::ProcessRun run = Drov(args, cwd);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(run.out.ends_with("\n"));
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);
    for (unsigned char c : run.out) EXPECT_LT(c, 0x80) << run.out;
    return nlohmann::json::parse(run.out);
  }

  testing::TempDir dir_;
};

TEST_F(CodeCommandEndToEndTest, IndexRunsAreIncrementalAndCountDeletions) {
  testing::ProcessRun first = Drov({"code", "index"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_THAT(first.out,
              ContainsRegex("^Indexed 4 files, skipped 1\\.\nSymbols: [0-9]+, references: [0-9]+, "
                            "edges: [0-9]+, diagnostics: [0-9]+\n"
                            "Files of no known language: 1 \\(not indexed\\)\\.\n$"));
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(Drov({"code", "index"}).out, "Index up to date: 4 files unchanged.\n");

  fs::remove(project() / "src/b.ts");
  EXPECT_THAT(Drov({"code", "index"}).out, StartsWith("Indexed 0 files, skipped 1, deleted 1.\n"));

  testing::ProcessRun one = Drov({"code", "index", "--full", "--path", "src/a.py"});
  EXPECT_THAT(one.out, StartsWith("Indexed 1 files, skipped 0.\n"));

  nlohmann::json json = DrovJson({"code", "index", "--full"});
  EXPECT_EQ(json["filesIndexed"], 3);
  EXPECT_EQ(json["filesDeleted"], 0);
  ASSERT_TRUE(json["providerHealth"].is_array());
  EXPECT_EQ(json["providerHealth"].back()["providerId"], "regex-fallback");
}

TEST_F(CodeCommandEndToEndTest, QueriesPrintTheirLinesAndJson) {
  ASSERT_EQ(Drov({"code", "index"}).exit_code, 0);

  testing::ProcessRun symbols = Drov({"code", "symbols", "--query", "save"});
  EXPECT_EQ(symbols.exit_code, 0);
  EXPECT_THAT(symbols.out, ContainsRegex("^sym_[0-9a-f]{16} function +save +src/a\\.py:2:[0-9]+\n$"));
  nlohmann::json found = DrovJson({"code", "symbols", "--query", "save"});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["name"], "save");
  EXPECT_TRUE(found[0].contains("parentId"));

  testing::ProcessRun callers = Drov({"code", "graph", "--callers", "save"});
  EXPECT_EQ(callers.exit_code, 0);
  // The caller by name, the call site with its file.
  EXPECT_THAT(callers.out, ContainsRegex("^calls +run -> save \\(sym_[0-9a-f]{16}\\) \\[[a-z-]+\\] [a-z-]+/0\\.[0-9]{2}"
                                         " src/a\\.py:6:[0-9]+\n$"));
  // A name's references alone, no edges.
  std::string references = Drov({"code", "graph", "--references", "Foo"}).out;
  EXPECT_THAT(references, HasSubstr(" -> Foo ["));
  for (std::string_view line : common::SplitLines(references)) {
    if (!line.empty()) {
      EXPECT_THAT(std::string(line), ContainsRegex(" -> Foo \\[[a-z-]+/[0-9.]+\\]$"));
    }
  }
  EXPECT_THAT(Drov({"code", "graph", "--edge-kind", "implements"}).out, ContainsRegex("^implements .* -> Foo"));
  nlohmann::json graph = DrovJson({"code", "graph", "--edge-kind", "implements"});
  EXPECT_EQ(graph["edges"].size(), 1u);
  EXPECT_TRUE(graph["references"].empty());

  testing::ProcessRun diagnostics = Drov({"code", "diagnostics"});
  EXPECT_EQ(diagnostics.out, "No code intelligence diagnostics recorded.\n");
  EXPECT_EQ(DrovJson({"code", "diagnostics"}), nlohmann::json::array());

  // From a subdirectory the queries still read this project's index.
  EXPECT_THAT(Drov({"code", "symbols", "--query", "save"}, project() / "docs").out, HasSubstr(" src/a.py:2:"));
}

TEST_F(CodeCommandEndToEndTest, MdReadsTheFileByItsSections) {
  testing::ProcessRun toc = Drov({"md", "docs/guide.md"});
  ASSERT_EQ(toc.exit_code, 0) << toc.err;
  EXPECT_EQ(toc.out, "Guide\n  Install\n    Linux\n");
  EXPECT_EQ(Drov({"md", "docs/guide.md", "--depth", "6"}).out, "Guide\n  Install\n    Linux\n      Details\n");
  EXPECT_EQ(Drov({"md", "docs/guide.md", "--frontmatter"}).out, "title: Guide\n");
  EXPECT_THAT(Drov({"md", "docs/guide.md", "--section", "Install"}).out,
              StartsWith("Guide/Install (L6-"));

  // From a subdirectory, the file relative to it.
  EXPECT_EQ(Drov({"md", "guide.md"}, project() / "docs").out, "Guide\n  Install\n    Linux\n");

  // A heading added shows without a new index run.
  std::ofstream(project() / "docs/guide.md", std::ios::app) << "## Upgrade\nLater.\n";
  EXPECT_EQ(Drov({"md", "docs/guide.md"}).out, "Guide\n  Install\n    Linux\n  Upgrade\n");

  nlohmann::json cafe = DrovJson({"md", "docs/caf\xC3\xA9.md", "--section", "Caf\xC3\xA9 & <Tea>"});
  EXPECT_EQ(cafe["filePath"], "docs/caf\xC3\xA9.md");
  ASSERT_EQ(cafe["sections"].size(), 1u);
  EXPECT_EQ(cafe["sections"][0]["headingText"], "Caf\xC3\xA9 & <Tea>");
}

// A query that finds nothing exits 1, as grep does, with one line saying
// what was looked for; --json still prints its document.
TEST_F(CodeCommandEndToEndTest, NotFoundAnswersExitOne) {
  ASSERT_EQ(Drov({"code", "index"}).exit_code, 0);
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"md", "docs/guide.md", "--section", "Nothing"},
       "",
       "No Markdown section matched 'Nothing'. Run `drov md docs/guide.md` to list the "
       "headings.\n"},
      {{"md", "docs/guide.md", "--toc", "--section", "Nothing"},
       "Guide\n  Install\n    Linux\n",
       "No Markdown section matched 'Nothing'. Run `drov md docs/guide.md` to list the "
       "headings.\n"},
      {{"code", "symbols", "--kind", "x"}, "", "No symbols matched --kind x.\n"},
      {{"code", "symbols", "--query", "no such", "--kind", "function"},
       "",
       "No symbols matched --query 'no such' --kind function.\n"},
      {{"code", "symbols", "--kind", "x", "--json"}, "[]\n", "No symbols matched --kind x.\n"},
      {{"code", "graph", "--callers", "nosuch"}, "", "Nothing matched --callers nosuch.\n"},
      {{"code", "graph", "--references", "nosuch", "--path", "src/"},
       "",
       "Nothing matched --references nosuch --path src/.\n"},
      {{"code", "graph", "--callers", "nosuch", "--json"},
       R"({"symbols":[],"edges":[],"references":[],"truncated":false,"totalEdges":0,"totalReferences":0})"
       "\n",
       "Nothing matched --callers nosuch.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    testing::ProcessRun run = Drov(c.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }

  testing::ProcessRun json = Drov({"md", "docs/guide.md", "--section", "Nothing", "--json"});
  EXPECT_EQ(json.exit_code, 1);
  nlohmann::json document = nlohmann::json::parse(json.out);
  EXPECT_EQ(document["filePath"], "docs/guide.md");
  EXPECT_TRUE(document["toc"].is_null());
  EXPECT_TRUE(document["frontmatter"].is_null());
  EXPECT_EQ(document["section"], "Nothing");
  EXPECT_EQ(document["sections"], nlohmann::json::array());
  EXPECT_EQ(document["sectionMatched"], false);
}

// An index that cannot be kept fails with one line, before any file is
// parsed: a data directory under a regular file cannot be created.
TEST_F(CodeCommandEndToEndTest, AnUnusableDataDirectoryFailsTheIndexRun) {
  dir_.Write("blocker", "a file, not a directory\n");
  testing::RunSpec spec;
  spec.env = {{"HOME", (dir_.path() / "home").string()},
              {"DROV_STORAGE_PATH", (dir_.path() / "blocker" / "data").string()}};
  spec.cwd = project();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"code", "index"},
                                                std::vector<std::string>{"code", "index", "--full"}}) {
    SCOPED_TRACE(args.size());
    testing::ProcessRun run = testing::RunDrov(args, spec);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, StartsWith("drov code index: cannot write " + (dir_.path() / "blocker" / "data").string() +
                                    "/drov.db: "));
    EXPECT_THAT(run.err, HasSubstr("Point DROV_STORAGE_PATH"));
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

// An answer cut at its limit says so: one line on standard error with the
// total, and in the JSON "truncated" and the total.
TEST_F(CodeCommandEndToEndTest, CappedAnswersSaySo) {
  std::string many;
  for (int i = 0; i < 520; ++i) many += "def f" + std::to_string(i) + "():\n    return limit\n";
  Write("src/many.py", many);
  ASSERT_EQ(Drov({"code", "index"}).exit_code, 0);

  testing::ProcessRun symbols = Drov({"code", "symbols", "--path", "src/many"});
  EXPECT_EQ(symbols.exit_code, 0);
  EXPECT_EQ(common::SplitLines(symbols.out).size(), 501u);  // 500 lines and the last line break
  EXPECT_EQ(
      symbols.err,
      "drov: showing the first 500 of 520 symbols (one answer holds at most 500); narrow the query "
      "with --path, --kind or --query.\n");
  nlohmann::json found = DrovJson({"code", "symbols", "--path", "src/many"});
  EXPECT_EQ(found["symbols"].size(), 500u);
  EXPECT_EQ(found["truncated"], true);
  EXPECT_EQ(found["total"], 520);
  // Under the limit the answer is the plain list, with nothing said.
  testing::ProcessRun few = Drov({"code", "symbols", "--query", "f51"});
  EXPECT_EQ(few.err, "");
  EXPECT_TRUE(DrovJson({"code", "symbols", "--query", "f51"}).is_array());

  std::string calls;
  for (int i = 0; i < 1050; ++i) calls += "limit\n";
  Write("src/limits.py", calls);
  ASSERT_EQ(Drov({"code", "index"}).exit_code, 0);
  testing::ProcessRun references = Drov({"code", "graph", "--references", "limit"});
  EXPECT_EQ(references.exit_code, 0);
  EXPECT_EQ(
      references.err,
      "drov: showing the first 1000 of 1570 references (one answer holds at most 1000); narrow the "
      "query with --path.\n");
  nlohmann::json graph = DrovJson({"code", "graph", "--references", "limit"});
  EXPECT_EQ(graph["references"].size(), 1000u);
  EXPECT_EQ(graph["truncated"], true);
  EXPECT_EQ(graph["totalReferences"], 1570);
  EXPECT_EQ(graph["totalEdges"], 0);
  nlohmann::json scoped =
      DrovJson({"code", "graph", "--references", "limit", "--path", "src/many"});
  EXPECT_EQ(scoped["truncated"], false);
  EXPECT_EQ(scoped["totalReferences"], 520);
}

// An index a run did not finish says so on every query, one line on
// standard error, until a run completes. The mark is what a run leaves from
// its first write to its last save (CodeIndexServiceTest stops one); here it
// is written as such a run leaves it.
TEST_F(CodeCommandEndToEndTest, AnIncompleteIndexSaysSoUntilARunCompletes) {
  ASSERT_EQ(Drov({"code", "index"}).exit_code, 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_.path() / "data" / "drov.db").c_str(), &db), SQLITE_OK);
  std::string mark =
      "INSERT INTO schema_metadata (key, value) VALUES ('code-index-run:" + project().string() +
      "', '2026-12-18 13:00:00Z')";
  ASSERT_EQ(sqlite3_exec(db, mark.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  const std::string said =
      "drov: the code index of '" + project().string() +
      "' is incomplete: an index run started 2026-12-18 13:00:00Z did not finish; run "
      "`drov code index` to complete it.\n";
  for (std::vector<std::string> args :
       {std::vector<std::string>{"code", "symbols", "--query", "save"},
        std::vector<std::string>{"code", "graph", "--callers", "save"},
        std::vector<std::string>{"code", "diagnostics"},
        std::vector<std::string>{"md", "docs/guide.md"}}) {
    testing::ProcessRun run = Drov(args);
    EXPECT_EQ(run.exit_code, 0) << args[1];
    EXPECT_EQ(run.err, said) << args[1];
    EXPECT_NE(run.out, "") << args[1];
  }
  // A run over part of the project leaves the mark; one over all of it clears it.
  ASSERT_EQ(Drov({"code", "index", "--full", "--path", "src"}).exit_code, 0);
  EXPECT_EQ(Drov({"code", "symbols", "--query", "save"}).err, said);
  ASSERT_EQ(Drov({"code", "index"}).exit_code, 0);
  EXPECT_EQ(Drov({"code", "symbols", "--query", "save"}).err, "");
}

// Nothing to read is a one-line error and exit 1, never an empty success.
TEST_F(CodeCommandEndToEndTest, FailuresSayWhatIsMissing) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  Write("docs/huge.md", "# Huge\n" + std::string(1'000'001, 'x'));
  const Case cases[] = {
      {{"code", "symbols"}, "No code index for '" + project().string() + "': run `drov code index` first.\n"},
      {{"code", "graph", "--callers", "save"},
       "No code index for '" + project().string() + "': run `drov code index` first.\n"},
      {{"code", "index", "--path", "missing/dir"}, "Path not found: missing/dir\n"},
      {{"md", "nonexist.md"}, "File not found: nonexist.md\n"},
      {{"md", "docs/huge.md"}, "File is over 1000000 bytes, which Drov does not index: docs/huge.md\n"},
  };
  for (const Case& c : cases) {
    testing::ProcessRun run = Drov(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.args[1];
    EXPECT_EQ(run.out, "") << c.args[1];
    EXPECT_EQ(run.err, c.error) << c.args[1];
  }
}

// A section comes back as written: its code example's `#` line does not end
// it, and fences, backticks and links stay.
TEST_F(CodeCommandEndToEndTest, MdSectionIsTheTextAsWritten) {
  const std::string configuration =
      "Configuration\n-------------\nSet `KEY` in [the file](docs/x.md):\n\n```sh\n# comment\nexport KEY=1\n```\n";
  Write("README.md", "Tool\n====\n\n" + configuration + "## Usage\nRun it.\n");
  testing::ProcessRun run = Drov({"md", "README.md", "--section", "Configuration"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Tool/Configuration (L4-12)\n\n" + configuration);
  EXPECT_EQ(Drov({"md", "README.md"}).out, "Tool\n  Configuration\n  Usage\n");
}

// A FIFO, a link out of the project, a file over the cap and a name that is
// not UTF-8 are skipped; a directory link back up is passed over; nothing
// from outside the project shows.
TEST_F(CodeCommandEndToEndTest, HostileEntriesAreSkippedAndTheRunCompletes) {
  ASSERT_EQ(::mkfifo((project() / "x.py").c_str(), 0600), 0);
  fs::path outside = dir_.Write("outside.py", "def leaked_secret(): pass\n");
  fs::create_symlink(outside, project() / "link.py");
  Write("big.py", std::string(1'000'001, '#'));
  Write("bad\xff.py", "def bad_name(): pass\n");
  fs::create_directory_symlink("..", project() / "src/up");

  testing::ProcessRun run = Drov({"code", "index"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, StartsWith("Indexed 4 files, skipped 5.\n"));
  // Each named with its reason.
  EXPECT_THAT(run.out, HasSubstr("Skipped x.py: not a regular file.\n"));
  EXPECT_THAT(
      run.out,
      HasSubstr("Skipped link.py: a link that dangles, loops or leads out of the project.\n"));
  EXPECT_THAT(run.out, HasSubstr("Skipped big.py: over 1000000 bytes.\n"));
  EXPECT_THAT(run.out, HasSubstr(": its name is not valid UTF-8.\n"));
  nlohmann::json json = DrovJson({"code", "index", "--full"});
  std::vector<std::string> reasons;
  for (const auto& file : json["skippedFiles"]) reasons.push_back(file["reason"]);
  EXPECT_THAT(reasons, ::testing::UnorderedElementsAre("special-file", "link", "size", "name"));
  testing::ProcessRun symbols = Drov({"code", "symbols"});
  EXPECT_THAT(symbols.out, AllOf(HasSubstr(" save "), Not(HasSubstr("leaked_secret")), Not(HasSubstr("bad_name"))));
}

}  // namespace
}  // namespace drov

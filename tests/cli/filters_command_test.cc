/*
 * Runs the built `drov filters` subcommands as child processes and checks their exit code,
 * standard output and standard error. A test first writes its input files or user filters into the
 * fixture's temporary tree, then calls Drov, which sets up the environment, and then cuts the
 * output into lines to compare rows and columns. The listing and both savings tables are pinned to
 * 67 built-in filters, so a change in that number has to be carried through several tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace drov::testing {
namespace {

namespace fs = std::filesystem;

/// `drov filters …` in a sandbox: HOME and the data directory in a fresh
/// temporary directory, the working directory outside any project, and no
/// DROV_ variable of the test's own environment.
class FiltersCommandTest : public ::testing::Test {
 protected:
  FiltersCommandTest() {
    fs::create_directories(temp_.path() / "home");
    fs::create_directories(temp_.path() / "work");
  }

  ProcessRun Drov(std::vector<std::string> args) const {
    RunSpec spec;
    // A name mapped to nullopt is taken out of the child's environment. This loop must come before
    // the assignments below, or it would wipe the sandbox's DROV_STORAGE_PATH whenever the caller
    // has one set.
    for (char** e = environ; *e != nullptr; ++e) {
      std::string name(*e);
      name = name.substr(0, name.find('='));
      if (name.rfind("DROV_", 0) == 0) spec.env[name] = std::nullopt;
    }
    spec.env["HOME"] = (temp_.path() / "home").string();
    spec.env["DROV_STORAGE_PATH"] = (temp_.path() / "data").string();
    spec.cwd = temp_.path() / "work";
    return RunDrov(std::move(args), std::move(spec));
  }

  // Splits at line feeds and drops them. "a\nb\n" gives two lines and leaves start at 4, the
  // text's size; "a\nb" leaves it at 2 of 3 and fails the test. Empty text gives no lines and
  // passes.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "output does not end with a line feed";
    return lines;
  }

  TempDir temp_;
};

// An array, not a pointer, because the tests take its length with sizeof.
const char kNote[] =
    "\nEstimates use synthetic payloads and the configured tokenizer; validate important filters "
    "with real command output.\n";

TEST_F(FiltersCommandTest, ListShowsTheBuiltInsThenTheUsersOwnFilter) {
  temp_.Write("home/.config/drov/filters/mine.json",
              R"({"id":"mine","appliesTo":["make","gcc"],"stages":[{"kind":"StripAnsi"}]})");

  ProcessRun run = Drov({"filters", "list"});

  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u + 67u + 1u);
  EXPECT_EQ(lines[0].substr(0, 2), "ID");
  // The ID column is 31 wide and the source column 15: "ansi-strip" is 10 characters plus 21
  // spaces, "built-in" 8 plus 7. The user's row below follows the same widths, 4 plus 27 and 11
  // plus 4.
  EXPECT_EQ(lines[2].substr(0, 31 + 15),
            std::string("ansi-strip") + std::string(21, ' ') + "built-in" + std::string(7, ' '));
  for (std::size_t i = 2; i < 69; ++i) EXPECT_EQ(lines[i].substr(31, 9), "built-in ") << lines[i];
  EXPECT_EQ(lines[69], "mine" + std::string(27, ' ') + "user-global    make, gcc");
}

TEST_F(FiltersCommandTest, TestAppliesOneFilterToAFile) {
  temp_.Write("work/colour.log", "\x1B[31mred\x1B[0m line\n");

  ProcessRun stripped = Drov({"filters", "test", "ansi-strip", "colour.log"});
  EXPECT_EQ(stripped.exit_code, 0) << stripped.err;
  EXPECT_EQ(stripped.out, "red line\n");  // already ends with a line feed: none added

  // Ids compare exactly; not found is a failure a script can see.
  ProcessRun unknown = Drov({"filters", "test", "Ansi-Strip", "colour.log"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "Filter 'Ansi-Strip' not found. Run `drov filters list` to see the filters.\n");

  ProcessRun missing = Drov({"filters", "test", "ansi-strip", "absent.log"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "File not found: absent.log\n");
}

TEST_F(FiltersCommandTest, SavingsPrintsATableOfEveryBuiltInFilter) {
  ProcessRun run = Drov({"filters", "savings"});

  ASSERT_EQ(run.exit_code, 0) << run.err;
  ASSERT_TRUE(run.out.ends_with(kNote)) << run.out;
  // sizeof counts the terminating null, hence the + 1. The note starts with its own line feed, so
  // what remains still ends with the table's last one, as Lines requires.
  auto lines = Lines(run.out.substr(0, run.out.size() - sizeof(kNote) + 1));
  ASSERT_EQ(lines.size(), 2u + 67u + 2u);
  EXPECT_EQ(lines[0].substr(0, 6), "FILTER");
  EXPECT_EQ(lines[69], std::string(86, '-'));
  EXPECT_EQ(lines[70].substr(0, 5), "TOTAL");
}

TEST_F(FiltersCommandTest, SavingsFormatsAndFilters) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;  // of standard output
    std::size_t rows;        // estimate rows shown
  };
  const std::string markdown =
      "| Filter | Applies | Original Tokens | Compressed Tokens | Saved Tokens | Saved |";
  // Format names match in any letter case, --markdown wins over a --format that would be refused
  // alone, a blank id selects everything, and a minimum no filter reaches leaves no rows. Failure
  // messages read args[0] and args[1], so a case needs at least two arguments.
  const std::vector<Case> cases = {
      {{"--format", "md"}, markdown, 67},       {{"--format", "MD"}, markdown, 67},
      {{"--format", "Markdown"}, markdown, 67}, {{"--markdown", "--format", "xml"}, markdown, 67},
      {{"--format", "TABLE"}, "FILTER", 67},    {{"--id", "git-status"}, "FILTER", 1},
      {{"--id", "   "}, "FILTER", 67},          {{"--min-saved", "100000000"}, "FILTER", 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"filters", "savings"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessRun run = Drov(args);
    ASSERT_EQ(run.exit_code, 0) << c.args[0] << " " << c.args[1] << run.err;
    ASSERT_TRUE(run.out.ends_with(kNote));
    auto lines = Lines(run.out.substr(0, run.out.size() - sizeof(kNote) + 1));
    EXPECT_EQ(lines[0].substr(0, c.first_line.size()), c.first_line) << c.args[1];
    // Lines that are not estimate rows: `--id git-status` as a table gives 4 + 1 = 5.
    const std::size_t frame = c.first_line == markdown ? 3 : 4;
    EXPECT_EQ(lines.size(), frame + c.rows) << c.args[0] << " " << c.args[1];
    if (c.rows == 0) {
      // The total row is printed even without estimates, with 0% for zero original tokens.
      EXPECT_EQ(lines.back().substr(49), "        0        0        0     0%");
    }
  }
}

TEST_F(FiltersCommandTest, SavingsRefusesUnknownFormatsAndIds) {
  // A valid user filter, present to show that --id looks among the built-in ones only.
  temp_.Write("home/.config/drov/filters/mine.json", R"({"id":"mine","stages":[]})");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {{"--format", "xml"}, "Unknown format 'xml'. Expected 'table' or 'markdown'.\n"},
           {{"--id", "Git-Status"}, "No built-in filter found with id 'Git-Status'.\n"},
           {{"--id", "mine"}, "No built-in filter found with id 'mine'.\n"},
       }) {
    std::vector<std::string> args = {"filters", "savings"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessRun run = Drov(args);
    EXPECT_EQ(run.exit_code, 1) << c.args[1];
    EXPECT_EQ(run.out, "") << c.args[1];
    EXPECT_EQ(run.err, c.err);
  }
}

}  // namespace
}  // namespace drov::testing

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace drov::testing {
namespace {

/// True when `help` has a row "  <label>  <description>" (any run of spaces
/// of at least two between them), as the help table lays them out.
bool HasRow(const std::string& help, const std::string& label, const std::string& description) {
  std::size_t start = 0;
  for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = help.substr(start, end - start);
    const std::string head = "  " + label + "  ";
    if (line.rfind(head, 0) != 0 || line.size() < head.size() + description.size()) continue;
    const std::size_t tail = line.size() - description.size();
    if (line.compare(tail, std::string::npos, description) != 0) continue;
    if (line.find_first_not_of(' ', head.size()) == tail) return true;
  }
  return false;
}

// The session, artifacts, parse-health, filters and trust commands: each
// row pins a command's own description and the rows it lists for its
// subcommands, arguments and options.
TEST(CommandDescriptionsTest, HelpShowsTheExactTexts) {
  using Rows = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::vector<std::string> path;
    std::string description;
    Rows rows;
  };
  const Case cases[] = {
      {{"session"},
       "Manage context sessions.",
       {{"status", "Show the current session."},
        {"init", "Start a new session or resume the latest one for this project."},
        {"attach", "Attach to an existing session by ID."},
        {"checkpoint", "Force a checkpoint for the current session."}}},
      {{"session", "attach"},
       "Attach to an existing session by ID.",
       {{"<session-id>", "Session ID to attach to."}}},
      {{"artifacts"}, "Manage session artifacts.", {{"list", "List artifacts for the current session."}}},
      {{"parse-health"}, "Report parse tier distribution from recent runs.", {}},
      {{"filters"},
       "Manage DSL filters for output compression.",
       {{"list", "List all available filters."},
        {"test", "Apply a filter to a file and print the result."},
        {"savings", "Estimate built-in filter savings from synthetic command-output payloads."}}},
      {{"filters", "test"},
       "Apply a filter to a file and print the result.",
       {{"<filter-id>", "The ID of the filter to test."}, {"<file>", "Path to the file to filter."}}},
      {{"filters", "savings"},
       "Estimate built-in filter savings from synthetic command-output payloads.",
       {{"--id <filter-id>", "Only estimate savings for a single filter ID."},
        {"--min-saved <min-saved>", "Only show filters saving at least this many estimated tokens."},
        {"--format <format>", "Output format: table or markdown."},
        {"--markdown", "Output the savings report as a Markdown table."}}},
      {{"trust"},
       "Manage trust for project-local filters.",
       {{"filters", "Grant trust to .drov/filters/ in the current project."},
        {"status", "List all trust records."}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.path;
    args.push_back("--help");
    const ProcessRun run = RunDrov(args);
    std::string label = "drov";
    for (const std::string& word : c.path) label += " " + word;
    ASSERT_EQ(run.exit_code, 0) << label << ": " << run.err;
    EXPECT_EQ(run.out.rfind("Description:\n  " + c.description + "\n", 0), 0u) << label << "\n" << run.out;
    for (const auto& [name, description] : c.rows) {
      EXPECT_TRUE(HasRow(run.out, name, description)) << label << " lacks: " << name << "\n" << run.out;
    }
  }
}

}  // namespace
}  // namespace drov::testing

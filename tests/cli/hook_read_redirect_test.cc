// `drov hook` answering Claude Code's Read of a large file, as Claude Code
// sends it, in a scratch project.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/fake_agent.h"
#include "test_support.h"

namespace drov {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

/// The newest Python standard library's argparse.py: a real large file.
fs::path StandardLibraryFile() {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator("/usr/lib")) {
    fs::path candidate = entry.path() / "argparse.py";
    if (entry.path().filename().string().starts_with("python3.") && fs::exists(candidate)) found.push_back(candidate);
  }
  std::sort(found.begin(), found.end());
  return found.empty() ? fs::path() : found.back();
}

class HookReadRedirectTest : public ::testing::Test {
 protected:
  HookReadRedirectTest() {
    fs::create_directories(project() / ".git");
    fs::create_directories(home());
    fs::create_directories(tmp());
  }
  fs::path project() const { return root_ / "project"; }
  fs::path home() const { return root_ / "home"; }
  fs::path tmp() const { return root_ / "tmp"; }
  fs::path outlines() const { return tmp() / ("drov-hook-" + std::to_string(::geteuid())); }

  /// Claude Code's PreToolUse payload for a tool call, made in `cwd` (the project's root by default).
  std::string Payload(const std::string& tool, const std::string& tool_input, fs::path cwd = {}) const {
    if (cwd.empty()) cwd = project();
    return R"({"session_id":"abc123","transcript_path":")" + (home() / "t.jsonl").string() + R"(","cwd":")" +
           cwd.string() + R"(","permission_mode":"default","hook_event_name":"PreToolUse","tool_name":")" +
           tool + R"(","tool_input":)" + tool_input + "}";
  }
  testing::ProcessRun Hook(const std::string& payload, const std::vector<std::string>& agent_arguments = {}) const {
    testing::RunSpec spec;
    spec.env = {{"HOME", home().string()}, {"TMPDIR", tmp().string()}, {"CLAUDE_PROJECT_DIR", std::nullopt},
                {"CLAUDE_CONFIG_DIR", std::nullopt}, {"DROV_STORAGE_PATH", (root_ / "data").string()}};
    spec.cwd = project();
    spec.stdin_text = payload;
    spec.argv = testing::UnderClaudeAgent(root_, {"hook"}, agent_arguments);
    return testing::RunProcess(spec);
  }

  testing::TempDir dir_;
  fs::path root_ = fs::canonical(dir_.path());
};

TEST_F(HookReadRedirectTest, ALargeStandardLibraryFileIsReadAsItsOutline) {
  fs::path source = StandardLibraryFile();
  if (source.empty()) GTEST_SKIP() << "no Python standard library here";
  fs::create_directories(project() / "src");
  fs::copy_file(source, project() / "src/big.py");
  const std::string file = (project() / "src/big.py").string();

  testing::ProcessRun run = Hook(Payload("Read", R"({"file_path":")" + file + R"("})"));
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  nlohmann::ordered_json reply = nlohmann::ordered_json::parse(run.out);
  const nlohmann::ordered_json& output = reply["hookSpecificOutput"];
  EXPECT_EQ(output["permissionDecision"], "allow");
  EXPECT_EQ(output["permissionDecisionReason"], "drov: large file outlined");
  std::string outline = output["updatedInput"]["file_path"];
  EXPECT_EQ(fs::path(outline).parent_path(), outlines());
  EXPECT_EQ(fs::status(outlines()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(outline).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  std::string text = testing::ReadFile(outline);
  EXPECT_THAT(text, StartsWith("// drov: outline of big.py ("));
  const int symbols = std::stoi(text.substr(text.find('(') + 1));
  EXPECT_GT(symbols, 10);
  // One line per listed symbol after the three header lines; every line ends in LF.
  EXPECT_LE(std::count(text.begin(), text.end(), '\n') - 3, symbols);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_THAT(text, ::testing::HasSubstr("class ArgumentParser (line "));
}

// Hostile input [label: hostile]
TEST_F(HookReadRedirectTest, ALargeMarkdownFileIsReadAsItsHeadings) {
  // The project's own README: a real Markdown file with headings at two levels.
  fs::path readme = fs::path(DROV_FIXTURES).parent_path().parent_path() / "README.md";
  fs::create_directories(project() / "docs");
  fs::copy_file(readme, project() / "docs/README.md");
  testing::ProcessRun run = Hook(Payload("Read", R"({"file_path":"docs/README.md"})"));
  ASSERT_EQ(run.exit_code, 0);
  nlohmann::ordered_json reply = nlohmann::ordered_json::parse(run.out);
  std::string outline = reply["hookSpecificOutput"]["updatedInput"]["file_path"];
  std::string text = testing::ReadFile(outline);
  EXPECT_THAT(text, StartsWith("// drov: outline of README.md ("));
  EXPECT_THAT(text, ::testing::HasSubstr(" sections)\n// Full content elided. Use drov_read MCP tool for full content "
                                         "or specific sections.\n\n# Drov (line 1)\n## "));
  EXPECT_THAT(text, ::testing::ContainsRegex("\n## Large reads answered with an outline \\(line [0-9]+\\)\n"));
}

// A cloned repository's Markdown nested past the grammar scanner's state
// buffer (300 block quotes on a line, 400 list levels) once crashed the hook.
// Hostile input [label: hostile]
TEST_F(HookReadRedirectTest, MarkdownNestedPastTheScannersStateIsAnswered) {
  std::string text = std::string(300, '>') + " deep\n# After\n";
  for (int level = 0; level < 400; ++level) text += std::string(static_cast<size_t>(2 * level), ' ') + "- item\n";
  std::ofstream(project() / "DEEP.md") << text;
  testing::ProcessRun run = Hook(Payload("Read", R"({"file_path":"DEEP.md"})"));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  nlohmann::ordered_json reply = nlohmann::ordered_json::parse(run.out);
  EXPECT_THAT(testing::ReadFile(reply["hookSpecificOutput"]["updatedInput"]["file_path"].get<std::string>()),
              ::testing::HasSubstr("\n# After (line 2)\n"));
}

// Each passes silently: exit 0, nothing printed, no outline written.
TEST_F(HookReadRedirectTest, WhatIsNotOutlinedPassesSilently) {
  std::string big = "class Big:\n    pass\n" + std::string(20000, '#') + "\n";
  std::ofstream(project() / "big.py") << big;
  std::ofstream(root_ / "outside.py") << big;
  fs::create_symlink(root_ / "outside.py", project() / "link.py");
  ASSERT_EQ(::mkfifo((project() / "pipe.py").c_str(), 0600), 0);
  const std::string file = (project() / "big.py").string();
  const std::vector<std::string> payloads = {
      Payload("Read", R"({"file_path":")" + (project() / "pipe.py").string() + R"("})"),
      Payload("Read", R"({"file_path":")" + (project() / "link.py").string() + R"("})"),
      Payload("Grep", R"({"pattern":"Big","path":")" + file + R"("})"),
      Payload("Read", R"({"file_path":")" + file + R"(","offset":10,"limit":20})"),
      Payload("Read", R"({"file_path":")" + (project() / "small.py").string() + R"("})"),
      Payload("Read", R"({"file_path":""})"),
  };
  std::ofstream(project() / "small.py") << "class Small:\n    pass\n";
  for (const std::string& payload : payloads) {
    testing::ProcessRun run = Hook(payload);
    EXPECT_EQ(run.exit_code, 0) << payload;
    EXPECT_EQ(run.out, "") << payload;
    EXPECT_EQ(run.err, "") << payload;
  }
  EXPECT_TRUE(!fs::exists(outlines()) || fs::is_empty(outlines()));

  // The same file read whole is outlined; a deny rule about it stops that.
  EXPECT_NE(Hook(Payload("Read", R"({"file_path":")" + file + R"("})")).out, "");
  dir_.Write("project/.claude/settings.json", R"j({"permissions":{"deny":["Read(./big.py)"]}})j");
  EXPECT_EQ(Hook(Payload("Read", R"({"file_path":")" + file + R"("})")).out, "");
}

// From repo/src the agent asks before reading repo/docs/big.md, so no
// outline may answer that read unasked; a directory the agent was given
// with --add-dir is read without asking.
TEST_F(HookReadRedirectTest, AFileOutsideTheAgentsWorkingDirectoriesIsNotOutlined) {
  fs::path readme = fs::path(DROV_FIXTURES).parent_path().parent_path() / "README.md";
  fs::create_directories(project() / "docs");
  fs::create_directories(project() / "src");
  fs::copy_file(readme, project() / "docs/big.md");
  const std::string read = Payload("Read", R"({"file_path":")" + (project() / "docs/big.md").string() + R"("})",
                                   project() / "src");
  testing::ProcessRun run = Hook(read);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_NE(Hook(read, {"--add-dir", (project() / "docs").string()}).out, "");
  EXPECT_EQ(Hook(read, {"--add-dir", (project() / "docs").string(), "--disallowedTools", "Read(//**/big.md)"}).out,
            "");
}

}  // namespace
}  // namespace drov

#include "domain/runner/file_content_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drov::domain::runner {
namespace {

TEST(FileContentCommandTest, TellsFileReadsFromReports) {
  struct Case {
    std::string executable;
    std::vector<std::string> arguments;
    bool content;
  };
  const Case cases[] = {
      {"cat", {"README.md"}, true},
      {"/usr/bin/head", {"-n", "50", "a.log"}, true},
      {"sed", {"-n", "10,40p", "src/a.cc"}, true},
      {"jq", {".items", "data.json"}, true},
      {"nl", {"a.txt"}, true},
      {"git", {"show", "HEAD~2:src/app.py"}, true},
      {"git", {"-C", "repo", "show", ":docs/a.md"}, true},
      {"git", {"cat-file", "-p", "HEAD:a.md"}, true},
      {"git", {"show", "--stat"}, false},
      {"git", {"show", "HEAD"}, false},
      {"git", {"log", "--format=%h:%s"}, false},
      {"make", {"-k"}, false},
      {"catalog", {}, false},
      // Lines run by the shell: the last command's program counts.
      {"/bin/bash", {"-c", "cd docs && cat a.md"}, true},
      {"bash", {"-c", "cat a.md | head -50"}, true},
      {"bash", {"-c", "LC_ALL=C sort x | tail -n 5"}, true},
      {"bash", {"-c", "cat a.md | grep TODO"}, false},
      {"bash", {"-c", "cat a.md; make"}, false},
      {"bash", {"-c", "make 2>&1 | tail -40"}, true},
      {"bash", {"-c", "echo 'a | cat'"}, false},
      {"bash", {"-c", "cat a.md &"}, true},
      {"sh", {"-c", "git show HEAD:\"my file.txt\""}, true},
      {"bash", {"-c", ""}, false},
  };
  for (const Case& c : cases) {
    CommandInvocation invocation = CommandInvocation::Buffered(c.executable, c.arguments, "");
    EXPECT_EQ(PrintsFileContent(invocation), c.content)
        << c.executable << " " << ::testing::PrintToString(c.arguments);
  }
}

}  // namespace
}  // namespace drov::domain::runner

#include "infrastructure/rewrite/wrap_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace drov::infrastructure::rewrite {
namespace {

namespace fs = std::filesystem;
using domain::rewrite::PathScope;

/// A working directory `work` with a source file and a link to a directory
/// beside it (`outside`, which holds a secret), and a directory `extra` the
/// agent may add.
class WrapRuleTest : public ::testing::Test {
 protected:
  WrapRuleTest() {
    temp_.Write("work/src/a.c", "int a;\n");
    temp_.Write("work/src/b.c", "int b;\n");
    temp_.Write("outside/secret.txt", "secret\n");
    temp_.Write("extra/notes.txt", "notes\n");
    fs::create_directory_symlink(temp_.path() / "outside", work() / "link_out");
  }

  fs::path work() const { return temp_.path() / "work"; }

  bool MayWrapLine(const std::string& line, std::vector<std::string> added = {}) const {
    PathScope scope{work().string(), [added] { return added; }};
    return MayWrap(common::ParseShellLine(line), scope);
  }

  testing::TempDir temp_;
};

TEST_F(WrapRuleTest, WrapsReadingBuildingTestingAndListingInsideTheWorkingDirectory) {
  for (const char* line : {
           "git status", "git diff -- src/a.c", "git log -5 --oneline", "git show HEAD", "ls -la src",
           "grep -rn TODO src", "find . -name '*.c'", "cat src/a.c && git log -5", "git status;",
           "git log | head -5", "make 2>&1", "npm test >/dev/null", "make test 2>/dev/null", "ls src/*.c",
           "cargo test", "go test ./...", "python -m pytest -x", "pytest tests", "cmake --build build",
           "tsc --noEmit", "eslint src", "docker ps -a", "kubectl get pods", "du -sh src", "tree -L 2",
           "head -n 5 src/a.c", "wc -l src/a.c", "rg -n main", "git log origin/main..HEAD",
       }) {
    EXPECT_TRUE(MayWrapLine(line)) << line;
  }
}

TEST_F(WrapRuleTest, ProgramsOutsideTheTableAndWrapperWordsPass) {
  for (const char* line : {
           // Programs that write, delete, fetch or run other programs.
           "rm -rf src", "mv src x", "cp src/a.c x", "chmod +x a", "dd if=a of=b", "tee x", "curl x",
           "node x.js", "npx jest", "./build.sh", "/usr/bin/git status", "git.exe status",
           // Builtins and shells.
           "echo hi", "cd src", "export A=1", "bash -c 'ls'", "sh -c ls",
           // Wrapper and prefix words, a quoted or escaped program name.
           "timeout 5 ls", "env ls", "nice ls", "nohup make", "stdbuf -o0 ls", "sudo ls", "doas ls",
           "exec ls", "command ls", "builtin ls", "time ls", "xargs ls", "watch ls", "setsid ls",
           "ionice ls", "taskset 1 ls", "\"ls\"", "\\ls", "l's' x", "FOO=1 make",
           // One such command is enough.
           "git status && rm -rf src", "ls | xargs rm",
       }) {
    EXPECT_FALSE(MayWrapLine(line)) << line;
  }
}

TEST_F(WrapRuleTest, SubcommandsAndOptionsThatWriteDeleteOrRunOthersPass) {
  for (const char* line : {
           "git push", "git commit -m x", "git reset --hard", "git -C .. status", "git --git-dir=x status",
           "git -c core.pager=x log", "git diff --output=x", "git log --ext-diff", "git grep -O less x",
           "git grep -Oless x", "find . -delete", "find . -exec rm {} \\;", "find . -execdir x \\;",
           "find . -ok rm {} \\;", "find . -fprint x", "find . -fprintf x %p", "fd -x rm", "sort -o x y",
           "sort -uo x y", "sort --output=x y", "tail -f x", "tail -fn5 x", "tail --follow=name x",
           "npm install", "npm ci", "npm publish", "yarn", "cargo run", "cargo clippy --fix", "go run .",
           "go test -exec x", "go generate", "eslint --fix .", "prettier --write .", "cmake -E rm x",
           "cmake -S . -B build", "ninja -t clean", "docker run x", "docker logs -f x",
           "kubectl apply -f x", "kubectl get pods -w", "python x.py", "python -c 1", "python -m http.server",
           "pytest --basetemp=.", "gcc -wrapper x src/a.c", "gcc -Wl,-plugin,x src/a.c", "rg --pre x y",
           "make --eval=x", "tree -o out", "tree -R -H . src", "tree -dR src", "file -C -m x",
           "go vet -vettool=x ./...", "go test --exec=x ./...", "jest -u", "ruff check --fix", "ruff format",
       }) {
    EXPECT_FALSE(MayWrapLine(line)) << line;
  }
}

TEST_F(WrapRuleTest, OnlyHarmlessRedirectionsAndNothingTheShellWouldExpand) {
  for (const char* line : {
           "ls > out", "ls >> out", "ls 2>err", "ls < src/a.c", "ls &> x", "ls 1>&2", "ls 2>&1 >x",
           "ls >/dev/null2", "ls >'/dev/null'", "grep x <<< y", "cat <<EOF\nx\nEOF", "ls $(pwd)", "ls `pwd`",
           "ls $HOME", "ls \"$HOME\"", "ls ~", "ls ~/x", "ls --dir=~/x", "ls {a,b}", "diff <(ls) <(ls)",
           "ls &", "ls & ls", "ls\nls", "(ls)", "ls src/'*'.c*",
       }) {
    EXPECT_FALSE(MayWrapLine(line)) << line;
  }
}

TEST_F(WrapRuleTest, PathsOutsideTheWorkingDirectoryPass) {
  for (const char* line : {
           "cat ../outside/secret.txt", "cat /etc/passwd", "ls ..", "ls /", "ls src/../..",
           "head -n5 ../outside/secret.txt", "grep -f../p x", "grep --file=../p x", "grep -r x ../outside",
           "make -C ../outside", "cmake --build ../build", "find / -name x",
           // Through a link, or a glob that may match one, or `..`.
           "ls link_out/", "cat link_out/secret.txt", "ls link*", "ls .*", "ls ../*", "ls */../..",
           "git diff --no-index src/a.c ../outside/secret.txt",
       }) {
    EXPECT_FALSE(MayWrapLine(line)) << line;
  }
}

TEST_F(WrapRuleTest, AddedDirectoriesAreAskedForOnlyWhenAPathLeavesTheWorkingDirectory) {
  const std::string extra = (temp_.path() / "extra").string();
  EXPECT_FALSE(MayWrapLine("cat ../extra/notes.txt"));
  EXPECT_TRUE(MayWrapLine("cat ../extra/notes.txt", {extra}));
  EXPECT_TRUE(MayWrapLine("ls " + extra, {extra}));
  EXPECT_FALSE(MayWrapLine("cat ../outside/secret.txt", {extra}));

  int asked = 0;
  PathScope scope{work().string(), [&] {
                    ++asked;
                    return std::vector<std::string>{extra};
                  }};
  EXPECT_TRUE(MayWrap(common::ParseShellLine("ls src && git status"), scope));
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(MayWrap(common::ParseShellLine("ls ../extra ../extra/notes.txt"), scope));
  EXPECT_EQ(asked, 1);
}

TEST_F(WrapRuleTest, PathArgumentsNameWhatTheWordsMayPointAt) {
  const common::ShellLine line =
      common::ParseShellLine("grep -f../p --include=x/y.c -rn pattern src/*.c");
  ASSERT_EQ(line.commands.size(), 1u);
  const std::string w = work().string();
  const std::vector<std::string> paths = PathArguments(line.commands.front(), w);
  // As written, `..` and all: only the kernel's walk may collapse it.
  for (const std::string& expected : {w + "/../p", w + "/x/y.c", w + "/pattern", w + "/src/a.c",
                                      w + "/src/b.c"}) {
    EXPECT_NE(std::find(paths.begin(), paths.end(), expected), paths.end()) << expected;
  }
}

}  // namespace
}  // namespace drov::infrastructure::rewrite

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
/// beside it (`outside`, which holds a secret), a link to its own `src` and
/// one to its parent, and a directory `extra` the agent may add.
class WrapRuleTest : public ::testing::Test {
 protected:
  WrapRuleTest() {
    temp_.Write("work/src/a.c", "int a;\n");
    temp_.Write("work/src/b.c", "int b;\n");
    temp_.Write("outside/secret.txt", "secret\n");
    temp_.Write("secret.txt", "secret\n");
    temp_.Write("extra/notes.txt", "notes\n");
    fs::create_directory_symlink(temp_.path() / "outside", work() / "link_out");
    fs::create_directory_symlink("src", work() / "link_in");
    fs::create_directory_symlink("..", work() / "up");
  }

  struct Case {
    std::string line;
    bool wraps;
  };

  void ExpectTable(const std::vector<Case>& cases) const {
    for (const Case& c : cases) EXPECT_EQ(MayWrapLine(c.line), c.wraps) << c.line;
  }

  fs::path work() const { return temp_.path() / "work"; }

  bool MayWrapLine(const std::string& line, std::vector<std::string> added = {}) const {
    PathScope scope{work().string(), [added] { return added; }};
    return MayWrap(line, common::ParseShellLine(line), scope);
  }

  testing::TempDir temp_;
};

TEST_F(WrapRuleTest, WrapsReadingBuildingTestingAndListingInsideTheWorkingDirectory) {
  for (const char* line : {
           "git status",
           "git diff -- src/a.c",
           "git log -5 --oneline",
           "git show HEAD",
           "ls -la src",
           "grep -rn TODO src",
           "find . -name '*.c'",
           "cat src/a.c && git log -5",
           "git status;",
           "git log | head -5",
           "make 2>&1",
           "npm test >/dev/null",
           "make test 2>/dev/null",
           "cargo test",
           "go test ./...",
           "python -m pytest -x",
           "pytest tests",
           "cmake --build build",
           "tsc --noEmit",
           "eslint src",
           "docker ps -a",
           "kubectl get pods",
           "du -sh src",
           "tree -L 2",
           "head -n 5 src/a.c",
           "wc -l src/a.c",
           "rg -n main",
           "git log origin/main..HEAD",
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
           "ls > out",
           "ls >> out",
           "ls 2>err",
           "ls < src/a.c",
           "ls &> x",
           "ls 1>&2",
           "ls 2>&1 >x",
           "ls >/dev/null2",
           "ls >'/dev/null'",
           "grep x <<< y",
           "cat <<EOF\nx\nEOF",
           "ls $(pwd)",
           "ls `pwd`",
           "ls $HOME",
           "ls \"$HOME\"",
           "ls ~",
           "ls ~/x",
           "ls --dir=~/x",
           "ls {a,b}",
           "diff <(ls) <(ls)",
           "ls &",
           "ls & ls",
           "ls\nls",
           "(ls)",
           "ls src/'*'.c*",
           // A glob, even one that matches only files inside: the plain-word
           // rule leaves every expansion to the agent's shell.
           "ls src/*.c",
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
  EXPECT_TRUE(
      MayWrap("ls src && git status", common::ParseShellLine("ls src && git status"), scope));
  EXPECT_EQ(asked, 0);
  const std::string both = "ls ../extra ../extra/notes.txt";
  EXPECT_TRUE(MayWrap(both, common::ParseShellLine(both), scope));
  EXPECT_EQ(asked, 1);
}

TEST_F(WrapRuleTest, PathArgumentsNameWhatTheWordsMayPointAt) {
  const common::ShellLine line =
      common::ParseShellLine("grep -f../p --include=x/y.c -rn pattern src/a.c");
  ASSERT_EQ(line.commands.size(), 1u);
  const std::string w = work().string();
  const std::vector<std::string> paths = PathArguments(line.commands.front(), w);
  // As written, `..` and all: only the kernel's walk may collapse it.
  for (const std::string& expected : {w + "/../p", w + "/x/y.c", w + "/pattern", w + "/src/a.c"}) {
    EXPECT_NE(std::find(paths.begin(), paths.end(), expected), paths.end()) << expected;
  }
}

// Each program carries only the options listed for it, in their exact
// spelling; what the list does not name passes, however it is spelled.
TEST_F(WrapRuleTest, OptionsComeFromAPositiveList) {
  ExpectTable({
      // Options agents use, in the forms getopt and the other parsers take.
      {"git log --oneline -20", true},
      {"git log -n 5 --format='%h %s' --author=Ann", true},
      {"git diff --stat HEAD~1", true},
      {"git status -uno", true},
      {"git status --porcelain=v2", true},
      {"git grep -nA3 -e TODO", true},
      {"ls -laR src", true},
      {"grep -rn -e TODO -A3 src", true},
      {"grep -C2 -i main src/a.c", true},
      {"head -n5 src/a.c", true},
      {"head -50 src/a.c", true},
      {"tail -n +5 src/a.c", true},
      {"make -j4 -k", true},
      {"make -j", true},
      {"make -C src", true},
      {"make --directory=src all", true},
      {"cmake --build build -j 8 --target all", true},
      {"gcc -Wall -O2 -std=c11 -DNDEBUG -c src/a.c -o src/a.o", true},
      {"tree -aL 2 src", true},
      {"find src -type f -name '*.c' -newer src/b.c", true},
      {"rg -n -g '*.c' main src", true},
      {"sort -rn -k 2 src/a.c", true},
      {"docker logs --tail 100 web", true},
      {"kubectl get pods -n default -o wide", true},
      {"kubectl get pods -ojson", true},
      {"pytest -xvs -k 'test_a or test_b' tests", true},
      {"python -m pytest -q --tb=short", true},
      {"go test -run TestX -count=1 ./...", true},
      {"cargo test --release -p core", true},
      {"npm run build --if-present", true},
      {"mvn -q test", true},
      {"gradle test --offline", true},
      {"jest --ci --watchAll=false", true},
      {"eslint -f json src", true},
      {"ctest -j8 --output-on-failure -R unit", true},
      // Abbreviations and unknown options.
      {"git grep --open=touch foo", false},
      {"git log --onel", false},
      {"tail --fol src/a.c", false},
      {"grep --recur x .", false},
      {"sort --outp=o src/a.c", false},
      {"make --ev='x'", false},
      {"make --dir=src", false},
      {"npm test --script-sh=./evil", false},
      {"ls --hyperlink", false},
      {"rg --hostname-bin=x y", false},
      // A bundle holding a letter the list does not name.
      {"git grep -nOtouch alpha", false},
      {"make -sE 'x'", false},
      {"ninja -nt clean", false},
      {"ls -laZ", false},
      {"sort -uo out src/a.c", false},
      {"tail -fn5 src/a.c", false},
      {"tree -aR src", false},
      {"docker logs -tf web", false},
      {"kubectl logs -pf web", false},
      // A value glued to an option whose value is a path.
      {"make -kC../outside", false},
      {"make -sf../outside/Makefile", false},
      {"make -Csrc", false},
      {"ninja -vC../outside", false},
      {"gcc -Iinclude -c src/a.c", false},
      {"tsc -psrc", false},
      // Options, patterns and arguments read from a file.
      {"gcc @opts.txt src/a.c", false},
      {"mypy @args", false},
      {"grep -if../outside/secret.txt x", false},
      {"gcc -MD -MF../x.d src/a.c", false},
      {"gcc -include/etc/passwd -E src/a.c", false},
      // make's variable assignments and evaluations.
      {"make 'x:=$(shell touch pwn)'", false},
      {"make CC=gcc", false},
      {"make all V=1", false},
      {"make -E 'x'", false},
      {"make --eval=x", false},
      // Values of the wrong kind, and options with a value missing.
      {"head -n five src/a.c", false},
      {"git status --porcelain=v3", false},
      {"kubectl get pods -o go-template-file=x", false},
      {"grep -e", false},
      // What `--` hands to another program, and names of goals that run more.
      {"npm test -- --watch", false},
      {"cargo test -- --nocapture", false},
      {"cmake --build build -- -t clean", false},
      {"mvn exec:exec", false},
      {"gradle run", false},
      {"cargo run", false},
      {"jq -n 'include \"../outside/x\"; 1'", false},
      // Arithmetic and other expansions never reach the table.
      {"ls $[1]", false},
  });
}

// A word is plain: nothing a shell, or an agent's guard, could read in more
// than one way.
TEST_F(WrapRuleTest, WordsMustBePlain) {
  ExpectTable({
      {"cat 'my notes.txt'", true},
      {"ls \"src\" 'src'", true},
      {"grep -e 'a{1,2}[b]' src", true},
      {"git log -1 HEAD~1", true},
      {"cat my\\ notes.txt", false},
      {"cat \"my\\ notes.txt\"", false},
      {"cat src/a.c\u00a0src/b.c", false},
      {"cat src/a.c\u2003src/b.c", false},
      {"ls\tsrc", false},
      {"grep -c =cat src/a.c", false},
      {"grep -e '=cat' src/a.c", false},
      {"ls ~", false},
      {"ls ~/src", false},
      {"ls --hide=~x", false},
      {"ls src#x", false},
      {"grep 'a#b' src", false},
      {"ls {src,x}", false},
      {"ls src/[ab].c", false},
      {"ls src/?.c", false},
      {"git log @", false},
      {"grep \"$HOME\" src", false},
      {"grep caf\u00e9 src", false},
      {"ls src\n", false},
  });
}

// Every word that may name a file is resolved as the kernel resolves it:
// a link first, then the `..` after it.
TEST_F(WrapRuleTest, PathsAreJudgedAsTheKernelResolvesThem) {
  ExpectTable({
      {"cat link_in/a.c", true},
      {"ls up/work/src", true},
      {"grep -rn x src", true},
      // A link followed by `..`: the parent of the link's target.
      {"cat link_out/../secret.txt", false},
      {"ls link_out/..", false},
      {"ls up", false},
      {"cat up/secret.txt", false},
      // `..` after a directory passes even when it stays inside.
      {"cat src/../src/a.c", false},
      {"ls src/..", false},
      {"ls ./..", false},
      {"grep -rn TODO src/../src", false},
      {"git diff -- src/../src/a.c", false},
      {"find src -newer src/../src/b.c", false},
      {"grep --include=src/../x -r y src", false},
      // Option values are paths too, patterns included.
      {"make -C ../outside", false},
      {"find src -newer ../secret.txt", false},
      {"grep -e /etc/passwd src", false},
      {"rg -g ../outside main", false},
  });
}

TEST_F(WrapRuleTest, AWorkingDirectoryThatIsNoDirectoryWrapsNothing) {
  const std::string file = (work() / "src" / "a.c").string();
  for (const std::string& directory :
       {file, std::string("relative/dir"), (work() / "missing").string()}) {
    PathScope scope{directory, {}};
    EXPECT_FALSE(MayWrap("git status", common::ParseShellLine("git status"), scope)) << directory;
  }
  PathScope through_link{(work() / "link_in").string(), {}};
  EXPECT_TRUE(MayWrap("cat a.c", common::ParseShellLine("cat a.c"), through_link));
}

}  // namespace
}  // namespace drov::infrastructure::rewrite

// The agent's shell runs what the rewrite returns, so bash is the judge here:
// the rewritten line must reach drov as exactly the words Drov intends, and
// nothing inside a wrapped segment may be expanded on the way.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/text.h"
#include "infrastructure/rewrite/command_rewrite_registry.h"
#include "infrastructure/rewrite/rewrite_strategies.h"
#include "test_support.h"

namespace drov::infrastructure::rewrite {
namespace {

using domain::rewrite::RewriteContext;
using domain::rewrite::RewriteDecision;
using domain::rewrite::RewriteOutcome;
using Words = std::vector<std::string>;

testing::ProcessRun Bash(const std::string& script, const std::filesystem::path& cwd = {}) {
  testing::RunSpec spec;
  spec.argv = {"bash", "--norc", "--noprofile", "-c", script};
  spec.cwd = cwd;
  spec.env["BASH_ENV"] = std::nullopt;
  spec.env["ROUND_TRIP_MARK"] = std::nullopt;
  return testing::RunProcess(spec);
}

Words SplitNul(const std::string& text) {
  Words words;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    words.push_back(text.substr(start, end - start));
  }
  return words;
}

/// The argument vector bash builds for `printf '%s\0' <line>`.
Words BashWords(const std::string& line) {
  testing::ProcessRun run = Bash("printf '%s\\0' " + line);
  EXPECT_EQ(run.exit_code, 0) << line << "\n" << run.err;
  return SplitNul(run.out);
}

/// Every call of drov that bash makes when it runs `line`, with drov a shell
/// function that prints its argument count and arguments NUL-separated.
std::vector<Words> DrovCalls(const std::string& line) {
  testing::ProcessRun run = Bash("drov() { printf '%s\\0' \"$#\" drov \"$@\"; }\n" + line);
  EXPECT_EQ(run.exit_code, 0) << line << "\n" << run.err;
  const Words flat = SplitNul(run.out);
  std::vector<Words> calls;
  for (std::size_t i = 0; i < flat.size();) {
    const std::size_t count = std::stoul(flat[i]) + 1;
    calls.emplace_back(flat.begin() + static_cast<std::ptrdiff_t>(i + 1),
                       flat.begin() + static_cast<std::ptrdiff_t>(i + 1 + count));
    i += 1 + count;
  }
  return calls;
}

class RewriteRoundTripTest : public ::testing::Test {
 protected:
  RewriteDecision Rewrite(const std::string& line) const {
    return registry_.Rewrite(line, RewriteContext{});
  }

  GitRewriteStrategy git_;
  DotnetRewriteStrategy dotnet_;
  WrappingStrategy package_manager_{{"pnpm", "npm", "yarn"}};
  WrappingStrategy tsc_{{"tsc"}};
  DockerRewriteStrategy docker_;
  KubectlRewriteStrategy kubectl_;
  WrappingStrategy wrapper_;
  // The lines name tools this machine need not have.
  CommandRewriteRegistry registry_{{&git_, &dotnet_, &package_manager_, &tsc_, &docker_, &kubectl_},
                                   wrapper_,
                                   [](std::string_view) { return true; }};
};

TEST_F(RewriteRoundTripTest, AWrappedLineReachesDrovByteForByte) {
  for (const std::string line : {
           "grep \"it's\" 'a'\"'\"'b'",
           "grep -e '<<EOF' -e \"EOF\" -e '>>' -e '|' -e '&&' -e ';' -e '&' src",
           "grep -e 'a b' -e \"c'd\" -e '' src",
           "grep -rE 'a.b|c(d)' src",
           "find . '(' -name '*.h' -o -name '*.cc' ')' -print",
           "tsc -p 'tsconfig build.json'",
       }) {
    const RewriteDecision decision = Rewrite(line);
    ASSERT_EQ(decision.outcome, RewriteOutcome::GenericWrapper) << line;
    EXPECT_EQ(BashWords(*decision.command), (Words{"drov", "-c", line})) << *decision.command;
  }
}

// What a shell expands or escapes, and what is no plain ASCII, the agent's
// own shell and guards read as they would without Drov: such a line passes.
TEST_F(RewriteRoundTripTest, LinesThatAreNotPlainPassAsWritten) {
  for (const std::string line : {
           "grep '$(id)' src",
           "grep '`id`' src",
           "grep -e '$HOME' -e '${PATH}' -e '$(id)' src",
           "grep \"a\\\"b\" \"c\\\\\"",
           "grep 'a\\b' \"\\\\\"",
           "grep \"line one\nline two\" src",
           "grep 'tab\there' x\ty",
           "grep -rE 'a\\.b|c(d)' src",
           "find . \\( -name '*.h' -o -name '*.cc' \\) -print",
           "grep h\u00e9llo 'w\u00f6rld' \"\u65e5\u672c\u8a9e\" \U0001F642",
           "npm test -- --grep \"left-pad@1.0\"",
           "make CFLAGS='-O2 -g'",
           "git   log  -5\t--oneline",
           "git log --format='%an <%ae>' --author=\"Zo\u00eb \\\"Z\\\"\"",
           "git log --grep='$(id)' --grep=\"\\`x\\`\"",
           "git log --grep=a\\.b -- '*.cc'",
           "ls ; grep '$(id)' src ; git log --format=\"%h %s\"",
           "grep \"multi\nline\" src && tsc",
           "ls && grep \u65e5\u672c '\u00e9'",
       }) {
    EXPECT_EQ(Rewrite(line), RewriteDecision::Passthrough()) << line;
  }
}

TEST_F(RewriteRoundTripTest, AToolRewriteKeepsTheWordsOfTheOriginalLine) {
  for (const std::string line : {
           "git status",
           "git   log  -5  --oneline",
           "git log --format=\"%h %s\"",
           "git log --format='%an <%ae>' --author=\"Zoe 'Z'\"",
           "git diff -- 'a b.txt'",
           "git log --grep='<<EOF'",
           "git log --grep=a.b -- '*.cc'",
           "git status 2>&1",
           "kubectl get pods -l 'app in (a, b)'",
           "docker logs \"web 1\" --tail=5",
           "dotnet test --filter \"Name~Parse&Category!=Slow\"",
       }) {
    const RewriteDecision decision = Rewrite(line);
    ASSERT_EQ(decision.outcome, RewriteOutcome::Rewritten) << line;
    EXPECT_EQ(BashWords(*decision.command), BashWords("drov " + line)) << *decision.command;
  }
}

TEST_F(RewriteRoundTripTest, ChainsKeepTheirOperatorsAndEverySegmentsWords) {
  struct Chain {
    std::string line;
    std::vector<Words> calls;  // the drov calls bash makes, in order
  };
  const std::vector<Chain> chains = {
      {"git status && npm test", {{"drov", "git", "status"}, {"drov", "-c", "npm test"}}},
      {"git status&&git diff --stat",
       {{"drov", "git", "status"}, {"drov", "git", "diff", "--stat"}}},
      // drov succeeds here, so the right side of || never runs.
      {"ls -la || git diff", {{"drov", "-c", "ls -la"}}},
      {"ls ; grep 'a|b' src ; git log --format=\"%h %s\"",
       {{"drov", "-c", "ls"},
        {"drov", "-c", "grep 'a|b' src"},
        {"drov", "git", "log", "--format=%h %s"}}},
      {"grep \"a && b\" 'c;d' && git status",
       {{"drov", "-c", "grep \"a && b\" 'c;d'"}, {"drov", "git", "status"}}},
      {"grep \"two words\" src && tsc",
       {{"drov", "-c", "grep \"two words\" src"}, {"drov", "-c", "tsc"}}},
  };
  for (const Chain& chain : chains) {
    const RewriteDecision decision = Rewrite(chain.line);
    ASSERT_EQ(decision.outcome, RewriteOutcome::Rewritten) << chain.line;
    EXPECT_EQ(DrovCalls(*decision.command), chain.calls) << *decision.command;
  }
}

}  // namespace
}  // namespace drov::infrastructure::rewrite

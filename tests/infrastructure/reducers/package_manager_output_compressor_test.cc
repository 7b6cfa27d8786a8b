#include "infrastructure/reducers/package_manager_output_compressor.h"

#include <gtest/gtest.h>

#include "infrastructure/reducers/reducer_test_support.h"

namespace drov::infrastructure::reducers {
namespace {

using drov::testing::CombinedText;
using drov::testing::ExpectedFixture;
using drov::testing::ExpectResult;
using drov::testing::Invocation;
using drov::testing::ReducerFixture;
using drov::testing::Stdout;
using drov::testing::TestTokenCounter;
using domain::runner::CommandOutput;
using domain::runner::CompressionOptions;

const std::vector<std::string> kStages = {"parse-errors"};

TEST(PackageManagerOutputCompressorTest, KeepsErrorsWarningsHintsAndPeerConflicts) {
  struct Case {
    std::string name;
    std::string program;
    bool on_stderr;
    int exit_code;
  };
  const Case cases[] = {
      {"npm_eresolve", "npm", false, 1},
      {"npm_enotcached", "npm", true, 1},
      // A successful install above the threshold is filtered too.
      {"npm_install_ok", "npm", false, 0},
      {"pnpm_peer", "pnpm", false, 1},
      {"yarn_peer_fail", "yarn", false, 1},
  };
  PackageManagerOutputCompressor pkg(TestTokenCounter());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text =
        ReducerFixture("pkg/" + c.name + (c.on_stderr ? ".stderr.txt" : ".txt"));
    const CommandOutput output =
        c.on_stderr ? CommandOutput::Captured("", text, c.exit_code, {}) : Stdout(text, c.exit_code);
    const std::string input = CombinedText(output);
    ASSERT_GT(TestTokenCounter().EstimateTokens(input),
              CompressionOptions::Default().small_output_threshold);
    auto result = pkg.Compress(Invocation(c.program, {"install"}), output,
                               CompressionOptions::Default());
    ExpectResult(result, {ExpectedFixture("pkg/" + c.name + ".expected"), "pkg-manager", kStages},
                 input);
  }
}

TEST(PackageManagerOutputCompressorTest, SmallSuccessfulOutputPassesThrough) {
  const std::string input = ReducerFixture("pkg/npm_install_ok.txt");
  const int tokens = TestTokenCounter().EstimateTokens(input);
  const std::string kept = ExpectedFixture("pkg/npm_install_ok.expected");
  const std::string whole(common::TrimEnd(input));
  struct Case {
    std::string name;
    int threshold;
    int exit_code;
    std::string expected_text;
    std::string reducer_id;
    std::vector<std::string> stages;
  };
  const Case cases[] = {
      {"at the threshold", tokens, 0, whole, "passthrough", {}},
      {"one token above it", tokens - 1, 0, kept, "pkg-manager", kStages},
      {"a failed run at the threshold", tokens, 1, kept, "pkg-manager", kStages},
  };
  PackageManagerOutputCompressor pkg(TestTokenCounter());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CompressionOptions options;
    options.small_output_threshold = c.threshold;
    auto result = pkg.Compress(Invocation("npm", {"ci"}), Stdout(input, c.exit_code), options);
    ExpectResult(result, {c.expected_text, c.reducer_id, c.stages, false, c.reducer_id == "passthrough"},
                 input);
  }
}

TEST(PackageManagerOutputCompressorTest, LineRules) {
  struct Case {
    std::string line;
    bool kept;
  };
  const Case cases[] = {
      {"NPM ERR! code E404", true},
      {"pnpm ERR! something broke", true},
      {"  ERR_PNPM_NO_MATCHING_VERSION  No matching version", true},
      {"Build ERROR in module", true},
      {"WARNING deprecated package", true},
      {"HINT: run with --force", true},
      {"  Error: Cannot find module 'x'", true},
      {"builderror happened", false},
      {"TypeError: undefined is not a function", false},
      {"peer dependency conflict with react", true},
      {"Could not resolve PEER react: UNMET", true},
      {"conflicting peer dependency: react", false},
      {"peers conflict", false},
      {"3 packages added", true},
      {"dependencies were updated", true},
      // npm's own summaries put the verb first.
      {"added 3 packages", true},
      {"added 134 packages, and audited 135 packages in 3s", true},
      {"up to date, audited 135 packages in 1s", true},
      {"added a package cache", false},
      {"Done in 4.1s", false},
  };
  PackageManagerOutputCompressor pkg(TestTokenCounter());
  for (const auto& c : cases) {
    // The unrecognised line is preceded by a kept one, so that a dropped line
    // is told apart from the fallback to the whole input.
    const std::string input = "npm error exit\n" + c.line + "\n";
    auto result = pkg.Compress(Invocation("npm", {}), Stdout(input, 1), CompressionOptions::Default());
    EXPECT_EQ(result.text, c.kept ? "npm error exit\n" + c.line : "npm error exit") << c.line;
  }
}

TEST(PackageManagerOutputCompressorTest, NothingRecognisedComesBackWhole) {
  const std::string input = "> shop@1.0.0 build\n> webpack\n\nasset main.js 1.2 MiB\n";
  PackageManagerOutputCompressor pkg(TestTokenCounter());
  auto result = pkg.Compress(Invocation("npm", {"run", "build"}), Stdout(input, 2),
                             CompressionOptions::Default());
  ExpectResult(result, {std::string(common::TrimEnd(input)), "pkg-manager", kStages}, input);
}

// A failing `npm test` was cut to its "error" lines and lost every failing
// test name: commands that run another tool are left to that tool's filters.
TEST(PackageManagerOutputCompressorTest, HandlesInstallTypeCommandsOnly) {
  struct Case {
    std::string executable;
    std::vector<std::string> args;
    bool handled;
  };
  const Case cases[] = {
      {"npm", {"install"}, true},
      {"npm", {"i", "lodash"}, true},
      {"npm", {"ci"}, true},
      {"npm", {"--silent", "uninstall", "x"}, true},
      {"pnpm", {"add", "-D", "vitest"}, true},
      {"pnpm", {"update"}, true},
      {"yarn", {"upgrade"}, true},
      {"yarn", {"remove", "x"}, true},
      {"npm", {"rm", "x"}, true},
      {"yarn", {}, true},
      {"yarn", {"--frozen-lockfile"}, true},
      {"npm", {"test"}, false},
      {"npm", {"run", "build"}, false},
      {"pnpm", {"run", "test"}, false},
      {"pnpm", {"exec", "jest"}, false},
      {"yarn", {"test"}, false},
      {"npm", {}, false},
      {"npx", {"tsc"}, false},
      {"bun", {"install"}, false},
      {"NPM", {"install"}, false},
      {"npm.cmd", {"ci"}, false},
  };
  PackageManagerOutputCompressor pkg(TestTokenCounter());
  EXPECT_EQ(pkg.Id(), "pkg-manager");
  for (const auto& c : cases) {
    EXPECT_EQ(pkg.CanHandle(Invocation(c.executable, c.args)), c.handled)
        << c.executable << " " << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace drov::infrastructure::reducers

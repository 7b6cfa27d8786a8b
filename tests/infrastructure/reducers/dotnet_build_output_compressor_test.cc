#include "infrastructure/reducers/dotnet_build_output_compressor.h"

#include <gtest/gtest.h>

#include "infrastructure/reducers/reducer_test_support.h"

namespace drov::infrastructure::reducers {
namespace {

using drov::testing::Expectation;
using drov::testing::ExpectedFixture;
using drov::testing::ExpectResult;
using drov::testing::Invocation;
using drov::testing::ReducerFixture;
using drov::testing::Stdout;
using drov::testing::TestTokenCounter;
using domain::runner::CompressionOptions;

TEST(DotnetBuildOutputCompressorTest, KeepsDiagnosticsResultAndSummary) {
  // build_unpositioned: restore, MSBuild and compiler-wide errors carry no
  // (line,col) and are diagnostics all the same.
  for (std::string name : {"build_errors", "build_unpositioned"}) {
    SCOPED_TRACE(name);
    DotnetBuildOutputCompressor build(TestTokenCounter());
    const std::string input = ReducerFixture("dotnet/" + name + ".txt");
    auto result = build.Compress(Invocation("dotnet", {"build"}), Stdout(input, 1),
                                 CompressionOptions::Default());
    ExpectResult(result,
                 {ExpectedFixture("dotnet/" + name + ".expected"), "dotnet-build",
                  {"parse-diagnostics"}},
                 input);
  }
}

TEST(DotnetBuildOutputCompressorTest, LineSelection) {
  struct Case {
    std::string name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing recognised comes back whole",
       "  Determining projects to restore...\n  All projects are up-to-date for restore.\n\n",
       "  Determining projects to restore...\n  All projects are up-to-date for restore."},
      {"ids match in any case; project lines need their indentation",
       "Foo.cs(3,9): warning cs8618: Non-nullable field\nShop.Core -> /bin/Shop.Core.dll\n"
       "  Shop.Api -> /bin/Shop.Api.dll\n",
       "Foo.cs(3,9): warning cs8618: Non-nullable field\n  Shop.Api -> /bin/Shop.Api.dll"},
      {"a diagnostic printed twice stays twice",
       "A.cs(1,1): error CS1002: ; expected\nBuild FAILED.\nA.cs(1,1): error CS1002: ; expected\n",
       "A.cs(1,1): error CS1002: ; expected\nBuild FAILED.\nA.cs(1,1): error CS1002: ; expected"},
      {"a message that only mentions an error is not a diagnostic",
       "  Retrying after error: timeout\nBuild succeeded.\n    0 Warning(s)\n",
       "Build succeeded.\n    0 Warning(s)"},
  };
  DotnetBuildOutputCompressor build(TestTokenCounter());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = build.Compress(Invocation("dotnet", {"build"}), Stdout(c.input),
                                 CompressionOptions::Default());
    ExpectResult(result, {c.expected, "dotnet-build", {"parse-diagnostics"}}, c.input);
  }
}

TEST(DotnetBuildOutputCompressorTest, HandlesOnlyDotnetBuild) {
  struct Case {
    std::string executable;
    std::vector<std::string> args;
    bool handled;
  };
  const Case cases[] = {
      {"dotnet", {"build", "-c", "Release"}, true},
      {"dotnet", {"build"}, true},
      {"dotnet", {"msbuild"}, false},
      {"dotnet", {"run"}, false},
      {"dotnet", {"test"}, false},
      {"dotnet", {"Build"}, false},
      {"dotnet", {}, false},
      {"dotnet.exe", {"build"}, false},
  };
  DotnetBuildOutputCompressor build(TestTokenCounter());
  EXPECT_EQ(build.Id(), "dotnet-build");
  for (const auto& c : cases) {
    EXPECT_EQ(build.CanHandle(Invocation(c.executable, c.args)), c.handled)
        << c.executable << " " << (c.args.empty() ? "" : c.args.front());
  }
}

}  // namespace
}  // namespace drov::infrastructure::reducers

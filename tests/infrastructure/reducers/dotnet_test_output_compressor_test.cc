#include "infrastructure/reducers/dotnet_test_output_compressor.h"

#include <gtest/gtest.h>

#include "infrastructure/reducers/reducer_test_support.h"

namespace drov::infrastructure::reducers {
namespace {

using drov::testing::ExpectedFixture;
using drov::testing::ExpectResult;
using drov::testing::Invocation;
using drov::testing::ReducerFixture;
using drov::testing::Stdout;
using drov::testing::TestTokenCounter;
using domain::runner::CompressionOptions;

const std::vector<std::string> kStages = {"parse-failures", "parse-summary"};

TEST(DotnetTestOutputCompressorTest, KeepsFailuresThenSummary) {
  for (std::string name : {"test_failures", "test_passed_counts"}) {
    SCOPED_TRACE(name);
    DotnetTestOutputCompressor test(TestTokenCounter());
    const std::string input = ReducerFixture("dotnet/" + name + ".txt");
    auto result = test.Compress(Invocation("dotnet", {"test"}), Stdout(input, 1),
                                CompressionOptions::Default());
    ExpectResult(result, {ExpectedFixture("dotnet/" + name + ".expected"), "dotnet-test", kStages},
                 input);
  }
}

std::string Repeat(int count, const std::string& line) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += line + std::to_string(i) + "\n";
  return text;
}

TEST(DotnetTestOutputCompressorTest, FailureBlocks) {
  struct Case {
    std::string name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"at most ten assertion lines per failed test",
       "  Failed T1 [1 ms]\n" + Repeat(12, "   Assert.Equal() Failure ") +
           "  Failed T2 [1 ms]\n   Expected: 1\n",
       "  Failed T1 [1 ms]\n" + Repeat(10, "   Assert.Equal() Failure ") +
           "  Failed T2 [1 ms]\n   Expected: 1"},
      {"each stack-trace header keeps its first frame",
       "  Failed T1 [1 ms]\n  Stack Trace:\n     at A.B() in a.cs:line 1\n   at C.D()\n"
       "   at E.F()\n   at G.H()\n   at I.J()\n  Stack Trace:\n     at K.L()\n   at M.N()\n",
       "  Failed T1 [1 ms]\n  Stack Trace:\n     at A.B() in a.cs:line 1\n  Stack Trace:\n"
       "     at K.L()"},
      {"a blank line ends the block; summary and counts come last",
       "     Total: 3\n  Failed T1 [2 ms]\n   Expected: 1\n\n   Actual: 2\n"
       "  Failed T2 [2 ms]\nFailed!  - Failed:     2, Passed:     1\n   Message: late\n",
       "  Failed T1 [2 ms]\n   Expected: 1\n  Failed T2 [2 ms]\n     Total: 3\n"
       "Failed!  - Failed:     2, Passed:     1"},
      {"CRLF lines keep their carriage return but for the last",
       "  Failed T4 [1 ms]\r\n   Assert.Equal() Failure\r\n\r\n   Assert.Extra\r\n"
       "Failed!  - Failed:     1, Passed: 0\r\n",
       "  Failed T4 [1 ms]\r\n   Assert.Equal() Failure\r\nFailed!  - Failed:     1, Passed: 0"},
      {"no failure and no summary comes back whole",
       "Build started...\nNo test is available in Shop.dll.\n\n",
       "Build started...\nNo test is available in Shop.dll."},
  };
  DotnetTestOutputCompressor test(TestTokenCounter());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = test.Compress(Invocation("dotnet", {"test"}), Stdout(c.input),
                                CompressionOptions::Default());
    ExpectResult(result, {c.expected, "dotnet-test", kStages}, c.input);
  }
}

TEST(DotnetTestOutputCompressorTest, HandlesOnlyDotnetTest) {
  DotnetTestOutputCompressor test(TestTokenCounter());
  EXPECT_EQ(test.Id(), "dotnet-test");
  EXPECT_TRUE(test.CanHandle(Invocation("dotnet", {"test", "--no-build"})));
  EXPECT_FALSE(test.CanHandle(Invocation("dotnet", {"build"})));
  EXPECT_FALSE(test.CanHandle(Invocation("dotnet", {"Test"})));
  EXPECT_FALSE(test.CanHandle(Invocation("dotnet", {})));
  EXPECT_FALSE(test.CanHandle(Invocation("dotnet.exe", {"test"})));
}

}  // namespace
}  // namespace drov::infrastructure::reducers

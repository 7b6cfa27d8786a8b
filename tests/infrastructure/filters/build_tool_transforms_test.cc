#include "infrastructure/filters/build_tool_transforms.h"

#include <gtest/gtest.h>

#include <string>

#include "filter_test_support.h"

namespace drov::infrastructure::filters::transforms {
namespace {

using testing::FilterFixture;

// Real cmake 3.25 output.
TEST(CmakeTest, SummarisesRealConfigureRuns) {
  EXPECT_EQ(Cmake(FilterFixture("cmake_configure_warnings.txt")),
            "CMake configured ok (2 warnings)");
  EXPECT_EQ(Cmake(FilterFixture("cmake_configure_error.txt")),
            "1 errors:\n  CMake Error at CMakeLists.txt:3 (find_package):");
  EXPECT_EQ(Cmake("-- Configuring done\n-- Generating done\n"), "CMake configured ok");
  EXPECT_EQ(Cmake("\n"), "ok");
}

TEST(CmakeTest, UnfinishedConfigureIsCompacted) {
  std::string text;
  for (int i = 1; i <= 12; ++i) text += "-- Looking for header " + std::to_string(i) + "\n";
  const std::string out = Cmake(text);
  EXPECT_TRUE(out.starts_with("-- Looking for header 1\n"));
  EXPECT_TRUE(out.ends_with("-- Looking for header 10\n... (2 more lines)"));
}

// `cmake --build` that re-configures and then fails to compile must not read
// as a successful configure.
TEST(CmakeTest, BuildFailureAfterConfigureIsAnError) {
  const std::string text =
      "-- Configuring done\n-- Generating done\n-- Build files have been written to: /b\n"
      "[1/2] Building C object CMakeFiles/app.dir/main.c.o\n"
      "FAILED: CMakeFiles/app.dir/main.c.o\n"
      "/src/main.c:3:5: error: expected ';' before '}' token\n"
      "ninja: build stopped: subcommand failed.\n";
  EXPECT_EQ(Cmake(text),
            "2 errors:\n  FAILED: CMakeFiles/app.dir/main.c.o\n"
            "  /src/main.c:3:5: error: expected ';' before '}' token");
}

// Real ninja 1.11 output of a failed C build.
TEST(NinjaTest, FailedBuildListsErrorsAndCountsUniqueWarnings) {
  EXPECT_EQ(Ninja(FilterFixture("ninja_failed.txt")),
            "ninja: FAILED (3 errors, 4 unique warnings, 2/3 steps)\n"
            "  FAILED: CMakeFiles/app.dir/util.c.o\n"
            "  /home/dev/demo/util.c:2:25: error: 'missing_symbol' undeclared (first use in this "
            "function)\n"
            "  ninja: build stopped: subcommand failed.");
}

TEST(NinjaTest, SuccessfulBuilds) {
  EXPECT_EQ(Ninja("[1/3] cc a\n[2/3] cc b\n[3/3] link app\n"), "ninja: ok (3/3 steps)");
  EXPECT_EQ(
      Ninja("[1/2] cc a.c\na.c:1:2: warning: unused x\n[2/2] cc b.c\n"
            "b.c:9:9: warning: unused x\nb.c:3:1: warning: shadowed y\n"),
      "ninja: ok (2/2 steps)\n2 unique warnings:\n  warning: unused x\n  warning: shadowed y");
  EXPECT_EQ(Ninja(""), "ninja: ok");
}

}  // namespace
}  // namespace drov::infrastructure::filters::transforms

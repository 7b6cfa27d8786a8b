#include "infrastructure/filters/build_tool_transforms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "filter_test_support.h"

namespace drov::infrastructure::filters::transforms {
namespace {

using testing::FilterFixture;

// Real cmake 3.25 output. A message keeps the indented lines that continue
// it: they say which package is missing and which variable to set; a failed
// configure keeps its verdict.
TEST(CmakeTest, SummarisesRealConfigureRuns) {
  EXPECT_EQ(Cmake(FilterFixture("cmake_configure_warnings.txt")),
            "CMake configured ok (2 warnings)\n"
            "  CMake Warning at CMakeLists.txt:3 (message):\n"
            "    optional dependency zlib not found\n"
            "  CMake Warning at CMakeLists.txt:4 (message):\n"
            "    optional dependency png not found\n"
            "-- Build files have been written to: /home/dev/demo/build");
  EXPECT_EQ(Cmake(FilterFixture("cmake_configure_error.txt")),
            "1 errors:\n"
            "  CMake Error at CMakeLists.txt:3 (find_package):\n"
            "    By not providing \"FindNoSuchPackage.cmake\" in CMAKE_MODULE_PATH this\n"
            "    project has asked CMake to find a package configuration file provided by\n"
            "    \"NoSuchPackage\", but CMake did not find one.\n"
            "    Could not find a package configuration file provided by \"NoSuchPackage\"\n"
            "    with any of the following names:\n"
            "      NoSuchPackageConfig.cmake\n"
            "      nosuchpackage-config.cmake\n"
            "    Add the installation prefix of \"NoSuchPackage\" to CMAKE_PREFIX_PATH or set\n"
            "    \"NoSuchPackage_DIR\" to a directory containing one of the above files.  If\n"
            "    \"NoSuchPackage\" provides a separate development package or SDK, be sure it\n"
            "    has been installed.\n"
            "-- Configuring incomplete, errors occurred!");
  EXPECT_EQ(Cmake("-- Configuring done\n-- Generating done\n"), "CMake configured ok");
  EXPECT_EQ(Cmake("\n"), "ok");
}

TEST(CmakeTest, ErrorsListTheirWarningsToo) {
  EXPECT_EQ(Cmake("CMake Deprecation Warning at CMakeLists.txt:1 (cmake_minimum_required):\n"
                  "  Compatibility with CMake < 3.5 will be removed.\n\n"
                  "CMake Error: The source directory \"/nope\" does not exist.\n"
                  "Specify --help for usage, or press the help button on the CMake GUI.\n"),
            "1 errors:\n  CMake Error: The source directory \"/nope\" does not exist.\n"
            "1 warnings:\n"
            "  CMake Deprecation Warning at CMakeLists.txt:1 (cmake_minimum_required):\n"
            "    Compatibility with CMake < 3.5 will be removed.");
}

TEST(CmakeTest, UnfinishedConfigureIsCompacted) {
  std::string text;
  for (int i = 1; i <= 12; ++i) text += "-- Looking for header " + std::to_string(i) + "\n";
  const std::string out = Cmake(text);
  EXPECT_TRUE(out.starts_with("-- Looking for header 1\n"));
  EXPECT_TRUE(out.ends_with("-- Looking for header 10\n... (2 more lines)"));
}

// Build steps only say the build went on: a build of steps alone is ok, and
// steps never push the build's other lines out of the compacted form.
TEST(CmakeTest, BuildStepsAreNotTheBuildsOutput) {
  EXPECT_EQ(Cmake(FilterFixture("cmake_build_rebuild.txt")),
            "ok (last step: [57/57] Linking CXX executable tests/drov_tests)");
  EXPECT_EQ(Cmake("[ 50%] Building C object CMakeFiles/app.dir/main.c.o\n"
                  "[100%] Linking C executable app\n[100%] Built target app\n"),
            "ok (last step: [100%] Built target app)");
  std::string text;
  for (int i = 1; i <= 30; ++i) {
    text += "[" + std::to_string(i) + "/31] Building CXX object o" + std::to_string(i) + ".o\n";
  }
  text += "Rebuilding the index of the docs\n[31/31] Linking CXX executable app\n";
  EXPECT_EQ(Cmake(text), "Rebuilding the index of the docs");
}

// `cmake --build` that re-configures and then fails to compile must not read
// as a successful configure. The FAILED: line names the target of the one
// compiler error and is not an error of its own.
TEST(CmakeTest, BuildFailureAfterConfigureIsAnError) {
  const std::string text =
      "-- Configuring done\n-- Generating done\n-- Build files have been written to: /b\n"
      "[1/2] Building C object CMakeFiles/app.dir/main.c.o\n"
      "FAILED: CMakeFiles/app.dir/main.c.o\n"
      "/src/main.c:3:5: error: expected ';' before '}' token\n"
      "ninja: build stopped: subcommand failed.\n";
  EXPECT_EQ(Cmake(text),
            "1 errors:\n  FAILED: CMakeFiles/app.dir/main.c.o\n"
            "  /src/main.c:3:5: error: expected ';' before '}' token");
}

// Real ctest 3.25 output (--output-on-failure): failed, timed-out and
// not-run tests with what was printed about them, and every summary line.
TEST(CtestTest, KeepsFailuresAndSummaries) {
  EXPECT_EQ(Ctest(FilterFixture("ctest_failed.txt")),
            "2/6 Test #2: subtracts ........................***Failed    0.02 sec\n"
            "check.c:7: expected 1 got 2\n"
            "4/6 Test #4: divides ..........................***Failed    0.02 sec\n"
            "check.c:9: division by zero\n"
            "5/6 Test #5: hangs ............................***Timeout   1.02 sec\n"
            "Could not find executable no_such_program_xyz\n"
            "Unable to find executable: no_such_program_xyz\n"
            "6/6 Test #6: missing ..........................***Not Run   0.00 sec\n"
            "33% tests passed, 4 tests failed out of 6\n"
            "The following tests FAILED:\n"
            "\t  2 - subtracts (Failed)\n"
            "\t  4 - divides (Failed)\n"
            "\t  5 - hangs (Timeout)\n"
            "\t  6 - missing (Not Run)\n"
            "Errors while running CTest");
  EXPECT_EQ(Ctest(FilterFixture("ctest_passed.txt")), "100% tests passed, 0 tests failed out of 1");
  EXPECT_EQ(Ctest("No tests were found!!!\n"), "No tests were found!!!");
}

// Real ninja 1.11 output of failed C builds. Errors are the compiler's; each
// keeps the FAILED: line of its target; warnings keep their locations.
TEST(NinjaTest, FailedBuildListsErrorsAndWarnings) {
  EXPECT_EQ(Ninja(FilterFixture("ninja_failed.txt")),
            "ninja: FAILED (1 errors, 4 unique warnings, 2/3 steps)\n"
            "  FAILED: CMakeFiles/app.dir/util.c.o\n"
            "  /home/dev/demo/util.c:2:25: error: 'missing_symbol' undeclared (first use in this "
            "function)\n"
            "4 unique warnings:\n"
            "  /home/dev/demo/util.h:1:32: warning: unused variable 'unused' [-Wunused-variable]\n"
            "  /home/dev/demo/util.c:2:45: warning: control reaches end of non-void function "
            "[-Wreturn-type]\n"
            "  /home/dev/demo/util.h:1:12: warning: 'helper' defined but not used "
            "[-Wunused-function]\n"
            "  /home/dev/demo/main.c:2:22: warning: unused variable 'x' [-Wunused-variable]");
  EXPECT_EQ(Ninja("[3/9] cc a.c\nninja: build stopped: interrupted by user.\n"),
            "ninja: FAILED (0 errors, 0 unique warnings, 3/9 steps)");
  EXPECT_TRUE(Ninja("[2/2] link app\nFAILED: app\n/usr/bin/ld: a.o: in function `main':\n"
                    "a.c:(.text+0x9): undefined reference to `nothere'\n"
                    "collect2: error: ld returned 1 exit status\n")
                  .starts_with("ninja: FAILED (2 errors, 0 unique warnings, 2/2 steps)\n"));
}

TEST(NinjaTest, SuccessfulBuilds) {
  EXPECT_EQ(Ninja("[1/3] cc a\n[2/3] cc b\n[3/3] link app\n"), "ninja: ok (3/3 steps)");
  // The same line from a header compiled twice is one warning.
  EXPECT_EQ(Ninja("[1/2] cc a.c\nx.h:1:2: warning: unused x\n[2/2] cc b.c\n"
                  "x.h:1:2: warning: unused x\nb.c:3:1: warning: shadowed y\n"),
            "ninja: ok (2/2 steps)\n2 unique warnings:\n  x.h:1:2: warning: unused x\n"
            "  b.c:3:1: warning: shadowed y");
  EXPECT_EQ(Ninja(""), "ninja: ok");
  // Real output with twelve distinct warnings: every one is listed.
  const std::string many = Ninja(FilterFixture("ninja_warnings.txt"));
  EXPECT_TRUE(many.starts_with("ninja: ok (5/5 steps)\n12 unique warnings:\n")) << many;
  EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), 13) << many;
}

}  // namespace
}  // namespace drov::infrastructure::filters::transforms

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/sha256.h"
#include "test_support.h"

extern char** environ;

namespace drov::testing {
namespace {

namespace fs = std::filesystem;

// Turns "hello" into "HI" in the output of printf.
const char kFilter[] =
    R"({"id":"shout","appliesTo":["printf"],)"
    R"("stages":[{"kind":"Replace","pattern":"hello","replacement":"HI"}]})";

/// A git project with a filter directory, a home and a data directory in one
/// sandbox; `drov` runs in the project with no DROV_ variable of the test's
/// own environment.
class TrustCommandTest : public ::testing::Test {
 protected:
  TrustCommandTest() {
    fs::create_directories(temp_.path() / "home");
    fs::create_directories(Project() / ".git");
  }

  fs::path Project() const { return temp_.path() / "proj"; }
  std::string FilterDir() const { return (Project() / ".drov" / "filters").string(); }

  ProcessRun Drov(std::vector<std::string> args, const fs::path& cwd = {},
                  const std::string& data = "data") const {
    RunSpec spec;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string name(*e);
      name = name.substr(0, name.find('='));
      if (name.rfind("DROV_", 0) == 0) spec.env[name] = std::nullopt;
    }
    spec.env["HOME"] = (temp_.path() / "home").string();
    spec.env["DROV_STORAGE_PATH"] = (temp_.path() / data).string();
    spec.cwd = cwd.empty() ? Project() : cwd;
    return RunDrov(std::move(args), std::move(spec));
  }

  TempDir temp_;
};

TEST_F(TrustCommandTest, AProjectFilterWorksOnlyWhileItsTrustedBytesStay) {
  const fs::path file = temp_.Write("proj/.drov/filters/shout.json", kFilter);
  const std::vector<std::string> run = {"-c", "printf \"hello world\\n\""};

  EXPECT_EQ(Drov(run).out, "hello world\n");
  EXPECT_EQ(Drov({"trust", "status"}).out, "No trust records found.\n");

  ProcessRun granted = Drov({"trust", "filters"});
  EXPECT_EQ(granted.exit_code, 0) << granted.err;
  EXPECT_EQ(granted.out, "Trusted 1 filter file(s) in " + FilterDir() + "\n");
  EXPECT_EQ(Drov(run).out, "HI world\n");
  EXPECT_NE(Drov({"filters", "list"}).out.find("shout" + std::string(26, ' ') + "project-local"),
            std::string::npos);

  ProcessRun status = Drov({"trust", "status"});
  EXPECT_EQ(status.exit_code, 0);
  const std::string hash = common::Sha256Hex(ReadFile(file), /*upper=*/true);
  ASSERT_EQ(status.out.find(Project().string()), 117u + 1 + 115 + 1) << status.out;
  EXPECT_NE(status.out.find("shout.json"), std::string::npos);
  EXPECT_TRUE(status.out.ends_with(std::string(11, ' ') + hash.substr(0, 8) + "\n")) << status.out;

  // One byte edited: the filter is off again until trusted anew.
  std::string edited = ReadFile(file);
  edited[edited.find("HI")] = 'h';
  temp_.Write("proj/.drov/filters/shout.json", edited);
  EXPECT_EQ(Drov(run).out, "hello world\n");
  ASSERT_EQ(Drov({"trust", "filters"}).exit_code, 0);
  EXPECT_EQ(Drov(run).out, "hI world\n");
}

// Nothing trusted is a failure, with the reason on standard error.
TEST_F(TrustCommandTest, ExplainsWhenThereIsNothingToTrust) {
  fs::create_directories(temp_.path() / "plain");
  struct Case {
    const char* name;
    fs::path cwd;
    const char* filter_file;  // written before the run, when set
    std::string err;
  };
  const Case cases[] = {
      {"no project", temp_.path() / "plain", nullptr,
       "No project root detected. Run from inside a git repository.\n"},
      {"no filter directory", Project(), nullptr, "No filter directory found at " + FilterDir() + "\n"},
      {"no filter file", Project(), "proj/.drov/filters/readme.md",
       "No filter files found in " + FilterDir() + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.filter_file != nullptr) temp_.Write(c.filter_file, "# nothing here");
    ProcessRun run = Drov({"trust", "filters"}, c.cwd);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(Drov({"trust", "status"}).out, "No trust records found.\n");
}

TEST_F(TrustCommandTest, AGrantThatCannotBeStoredIsReportedAsAFailure) {
  temp_.Write("proj/.drov/filters/shout.json", kFilter);
  temp_.Write("blocker", "a file where the data directory should be");

  ProcessRun granted = Drov({"trust", "filters"}, {}, "blocker/data");
  EXPECT_EQ(granted.exit_code, 1);
  EXPECT_EQ(granted.out, "");
  EXPECT_EQ(granted.err.rfind("error: storage.", 0), 0u) << granted.err;
  EXPECT_NE(granted.err.find("Could not record trust for " + FilterDir() + "/shout.json"),
            std::string::npos)
      << granted.err;

  ProcessRun status = Drov({"trust", "status"}, {}, "blocker/data");
  EXPECT_EQ(status.exit_code, 0);
  EXPECT_EQ(status.out, "No trust records found.\n");
}

TEST_F(TrustCommandTest, TheRunFootsTheSavingOfATrustedFilter) {
  // 120 numbered lines; the filter keeps the first.
  temp_.Write("proj/.drov/filters/first.json",
              R"({"id":"first-line","appliesTo":["seq"],"stages":[{"kind":"HeadLines","count":1}]})");
  ASSERT_EQ(Drov({"trust", "filters"}).exit_code, 0);

  ProcessRun run = Drov({"-c", "seq 1000 1119"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.rfind("1000\n[drov: ", 0), 0u) << run.out;
  EXPECT_TRUE(run.out.ends_with(", reducer=passthrough]\n")) << run.out;
}

}  // namespace
}  // namespace drov::testing

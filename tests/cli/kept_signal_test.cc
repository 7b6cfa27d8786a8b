// Output captured from real runs of the tools, through `drov filters test`
// and through `drov -c` with a stand-in for the tool that prints the capture
// and exits as the tool did: every diagnostic, failing test, finding, summary
// line and listed file of the capture must reach the agent, and the exit
// code must too. The cases are in tests/fixtures/filters/kept_signal_cases.tsv.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kept_signal_cases.h"
#include "test_support.h"

namespace drov::testing {
namespace {

namespace fs = std::filesystem;

using Case = KeptSignalCase;

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases =
      ParseKeptSignalCases(ReadFile(Fixture("filters/kept_signal_cases.tsv")));
  return cases;
}

void ExpectEveryLine(const Case& c, const std::string& raw, const std::string& out) {
  const std::vector<std::string> wanted = KeptSignalNeedles(c, raw);
  ASSERT_FALSE(wanted.empty() && !c.pattern.empty())
      << "the pattern finds nothing in " << c.fixture;
  for (const std::string& line : wanted) {
    EXPECT_NE(out.find(line), std::string::npos) << "lost: " << line << "\n--- result:\n" << out;
  }
}

class KeptSignalTest : public ::testing::TestWithParam<Case> {
 protected:
  KeptSignalTest() {
    fs::create_directories(temp_.path() / "home");
    fs::create_directories(temp_.path() / "work");
  }

  RunSpec Spec() const {
    RunSpec spec;
    spec.env["HOME"] = (temp_.path() / "home").string();
    spec.env["DROV_STORAGE_PATH"] = (temp_.path() / "data").string();
    spec.env["PATH"] = (temp_.path() / "bin").string() + ":" + std::getenv("PATH");
    spec.cwd = temp_.path() / "work";
    return spec;
  }

  /// A program of the command's name that prints the capture and exits
  /// with the tool's code.
  void StandIn(const Case& c) const {
    const std::string program = c.command.substr(0, c.command.find(' '));
    const fs::path script = temp_.Write(
        "bin/" + program, "#!/bin/sh\n/bin/cat '" + Fixture("filters/" + c.fixture).string() +
                              "'\nexit " + std::to_string(c.exit_code) + "\n");
    fs::permissions(script, fs::perms::owner_all);
  }

  TempDir temp_;
};

TEST_P(KeptSignalTest, WrappedRunKeepsEveryDiagnosticLineAndTheExitCode) {
  const Case& c = GetParam();
  StandIn(c);
  const ProcessRun run = RunDrov({"-c", c.command}, Spec());
  EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
  ExpectEveryLine(c, ReadFile(Fixture("filters/" + c.fixture)), run.out);
}

TEST_F(KeptSignalTest, FiltersKeepEveryDiagnosticLine) {
  for (const Case& c : Cases()) {
    if (c.filter_id.empty()) continue;
    SCOPED_TRACE(c.fixture);
    const std::string fixture = Fixture("filters/" + c.fixture).string();
    const ProcessRun run = RunDrov({"filters", "test", c.filter_id, fixture}, Spec());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ExpectEveryLine(c, ReadFile(fixture), run.out);
  }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.fixture.substr(0, info.param.fixture.find('.'));
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(RealCaptures, KeptSignalTest, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace drov::testing

#include "infrastructure/reducers/kubectl_output_compressor.h"

#include <gtest/gtest.h>

#include "infrastructure/reducers/reducer_test_support.h"

namespace drov::infrastructure::reducers {
namespace {

using drov::testing::CombinedText;
using drov::testing::Expectation;
using drov::testing::ExpectedFixture;
using drov::testing::ExpectResult;
using drov::testing::Invocation;
using drov::testing::ReducerFixture;
using drov::testing::Stdout;
using drov::testing::TestTokenCounter;
using domain::runner::CommandOutput;
using domain::runner::CompressionOptions;

TEST(KubectlOutputCompressorTest, DescribeKeepsIdentityConditionsTroubleAndRecentEvents) {
  for (std::string name : {"describe_pod_crashloop", "describe_service"}) {
    SCOPED_TRACE(name);
    KubectlOutputCompressor kubectl(TestTokenCounter());
    const std::string input = ReducerFixture("kubectl/" + name + ".txt");
    auto result = kubectl.Compress(Invocation("kubectl", {"describe", "pod", "web"}),
                                   Stdout(input), CompressionOptions::Default());
    ExpectResult(result,
                 {ExpectedFixture("kubectl/" + name + ".expected"), "kubectl-describe",
                  {"parse-describe"}},
                 input);
  }
}

// A table of a header and `rows` rows "row N", each ended by a line feed
// unless `final_line_feed` is false.
std::string Table(int rows, bool final_line_feed = true) {
  std::string text = "NAME   READY   STATUS";
  for (int i = 1; i <= rows; ++i) text += "\nrow " + std::to_string(i);
  if (final_line_feed) text += "\n";
  return text;
}

std::string Rows(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += "\nrow " + std::to_string(i);
  return text;
}

TEST(KubectlOutputCompressorTest, GetShortensLongTablesAroundAMarker) {
  const std::string kHeader = "NAME   READY   STATUS";
  struct Case {
    std::string name;
    std::string input;
    Expectation expected;
  };
  const std::string small = ReducerFixture("kubectl/get_pods.txt");
  const Case cases[] = {
      {"a small table is kept", small,
       {std::string(common::TrimEnd(small)), "kubectl-get", {}, false, true}},
      {"300 lines (with the final empty one) are kept", Table(298),
       {kHeader + Rows(1, 298), "kubectl-get", {}, false, true}},
      {"301 lines omit two", Table(299),
       {kHeader + Rows(1, 149) + "\n[... 2 lines omitted ...]" + Rows(152, 299), "kubectl-get",
        {"truncate"}, true}},
      {"402 lines omit 103", Table(400),
       {kHeader + Rows(1, 149) + "\n[... 103 lines omitted ...]" + Rows(253, 400), "kubectl-get",
        {"truncate"}, true}},
      {"without a final line feed the tail holds one more row", Table(400, false),
       {kHeader + Rows(1, 149) + "\n[... 102 lines omitted ...]" + Rows(252, 400), "kubectl-get",
        {"truncate"}, true}},
  };
  KubectlOutputCompressor kubectl(TestTokenCounter());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = kubectl.Compress(Invocation("kubectl", {"get", "pods"}), Stdout(c.input),
                                   CompressionOptions::Default());
    ExpectResult(result, c.expected, c.input);
  }
}

std::string Events(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "  Normal  Pulled  " + std::to_string(i) + "m\n";
  return text;
}

TEST(KubectlOutputCompressorTest, DescribeEdgeCases) {
  struct Case {
    std::string name;
    CommandOutput output;
    std::string expected;
  };
  // Events 6 to 25: the section header and the first five are the oldest of
  // the 26 buffered lines.
  std::string last_twenty = Events(25).substr(Events(5).size());
  last_twenty.pop_back();
  const Case cases[] = {
      {"only the last 20 buffered event lines are shown",
       Stdout("Name:  web\nEvents:\n" + Events(25)), "Name:  web\n" + last_twenty},
      {"a new top-level line ends the events section",
       Stdout("Name:  a\nEvents:\n  Normal  Pulled  1m\nName:  b\nLabels:  x=y\n"
              "Events:  <none>\n"),
       "Name:  a\nEvents:\n  Normal  Pulled  1m\nName:  b\nLabels:  x=y\nEvents:  <none>"},
      {"a container that ended in error is trouble even in a dropped section",
       Stdout("Name:  job-1\nContainers:\n  main:\n    State:  Terminated\n"
              "      Reason:  Error\n      Exit Code:  1\n"),
       "Name:  job-1\n      Reason:  Error"},
      {"nothing retained comes back whole",
       Stdout("No resources found in default namespace.\n"),
       "No resources found in default namespace."},
      {"a server error is kept as trouble",
       CommandOutput::Captured("", "Error from server (NotFound): pods \"x\" not found\n", 1, {}),
       "Error from server (NotFound): pods \"x\" not found"},
  };
  KubectlOutputCompressor kubectl(TestTokenCounter());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = kubectl.Compress(Invocation("kubectl", {"describe", "pods"}), c.output,
                                   CompressionOptions::Default());
    ExpectResult(result, {c.expected, "kubectl-describe", {"parse-describe"}},
                 CombinedText(c.output));
  }
}

TEST(KubectlOutputCompressorTest, HandlesOnlyGetAndDescribe) {
  struct Case {
    std::string executable;
    std::vector<std::string> args;
    bool handled;
  };
  const Case cases[] = {
      {"kubectl", {"get", "pods", "-A"}, true},
      {"kubectl", {"describe", "node", "n1"}, true},
      {"kubectl", {"logs", "web"}, false},
      {"kubectl", {"apply", "-f", "x.yaml"}, false},
      {"kubectl", {"top", "pods"}, false},
      {"kubectl", {"-n", "prod", "get", "pods"}, false},
      {"kubectl", {}, false},
      {"Kubectl", {"get"}, false},
      {"kubectl.exe", {"get"}, false},
  };
  KubectlOutputCompressor kubectl(TestTokenCounter());
  EXPECT_EQ(kubectl.Id(), "kubectl");
  for (const auto& c : cases) {
    EXPECT_EQ(kubectl.CanHandle(Invocation(c.executable, c.args)), c.handled)
        << c.executable << " " << (c.args.empty() ? "" : c.args.front());
  }
}

}  // namespace
}  // namespace drov::infrastructure::reducers

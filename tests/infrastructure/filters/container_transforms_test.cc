/*
 * Pins the exact text that three summarisers return for container tool output: image builds,
 * timestamped logs and resource descriptions. Each test passes raw text, taken from a fixture file
 * or put together in place, and compares the whole summary or its two ends. Where a limit is
 * tested, a loop makes an input long enough to cross it, so the expected numbers can be worked out
 * from the loop bounds.
 */
#include "infrastructure/filters/container_transforms.h"

#include <gtest/gtest.h>

#include <string>

#include "filter_test_support.h"

namespace drov::infrastructure::filters::transforms {
namespace {

using testing::FilterFixture;
using testing::Joined;

TEST(DockerBuildTest, FailedBuildListsStepsAndErrors) {
  EXPECT_EQ(DockerBuild(FilterFixture("docker_build_failed.txt")),
            "5 steps, 2 errors:\n"
            "#5 ERROR: process \"/bin/sh -c ./build.sh\" did not complete successfully: exit "
            "code: 127\n"
            "ERROR: failed to solve: process \"/bin/sh -c ./build.sh\" did not complete "
            "successfully: exit code: 127");
}

TEST(DockerBuildTest, SuccessfulAndUnrecognisedBuilds) {
  // Both step styles count: three "Step n/m" lines and one "#n [a/b]" line make 4 steps. The last
  // step is quoted without its line break.
  EXPECT_EQ(DockerBuild("Step 1/4 : FROM alpine\nStep 2/4 : RUN a\n#3 [2/3] RUN b\n"
                        "Step 4/4 : CMD x\n"),
            "4 steps, last: Step 4/4 : CMD x");
  // With neither a step nor an error in the text, the answer is one word.
  EXPECT_EQ(DockerBuild("Successfully tagged app:latest\n"), "built");

  std::string errors;
  for (int i = 1; i <= 25; ++i) errors += "error: layer " + std::to_string(i) + "\n";
  // The header counts all 25 errors while the listing ends with the 20th, and a step count of 0 is
  // still written.
  const std::string out = DockerBuild(errors);
  EXPECT_TRUE(out.starts_with("0 steps, 25 errors:\nerror: layer 1\n"));
  EXPECT_TRUE(out.ends_with("\nerror: layer 20"));
}

TEST(DedupeTimestampedLogsTest, FoldsRepeatsAfterRemovingTimestamps) {
  const std::string line = "2026-05-09T10:00:00.123Z  INFO worker processed job";
  EXPECT_EQ(DedupeTimestampedLogs(Joined(line, 12), 30, 15), "INFO worker processed job (x12)");
  // Ten lines or fewer come back as they are; a final break makes eleven.
  EXPECT_EQ(DedupeTimestampedLogs(Joined(line, 10), 30, 15), Joined(line, 10));
  // The empty eleventh line lifts the text over the short-input limit but is not folded in, so the
  // count stays x10.
  EXPECT_EQ(DedupeTimestampedLogs(Joined(line, 10) + "\n", 30, 15),
            "INFO worker processed job (x10)");
}

TEST(DedupeTimestampedLogsTest, KeepsOnlyTheTailPastTheLimit) {
  std::string text;
  // Forty different jobs leave nothing to fold, and the last line break brings the total to 41.
  // That is past the limit of 30, so the final 15 jobs stay, starting at 40 - 15 + 1 = 26.
  for (int i = 1; i <= 40; ++i) text += "2026-05-09T10:00:00Z job " + std::to_string(i) + "\n";
  std::string tail;
  // The brackets around "job " build a std::string first; without them two character pointers
  // would be added, which does not compile.
  for (int i = 26; i <= 40; ++i) tail += (i > 26 ? "\n" : "") + ("job " + std::to_string(i));
  EXPECT_EQ(DedupeTimestampedLogs(text, 30, 15), "... (41 lines total)\n" + tail);
}

TEST(KubectlDescribeTest, SummarisesSectionsAndRecentEvents) {
  std::string text = FilterFixture("kubectl_describe_pod.txt");
  text.pop_back();  // 30 lines, the Events section 8 of them
  // Containers shrinks to a line count, Conditions keeps its lines, and Events keeps the last
  // five.
  EXPECT_EQ(KubectlDescribe(text),
            "Name:             web-7d4b9c8f6-x2k8q\n"
            "Namespace:        default\n"
            "Containers (8 lines)\n"
            "Conditions\n"
            "  Type              Status\n"
            "  Ready             True\n"
            "  ContainersReady   True\n"
            "Events (last 5 of 8):\n"
            "  Normal   Pulling    10m   kubelet            Pulling image \"nginx:1.27\"\n"
            "  Normal   Pulled     9m    kubelet            Successfully pulled image "
            "\"nginx:1.27\"\n"
            "  Normal   Created    9m    kubelet            Created container web\n"
            "  Normal   Started    9m    kubelet            Started container web\n"
            "  Warning  Unhealthy  2m    kubelet            Readiness probe failed: HTTP probe "
            "failed");
}

TEST(KubectlDescribeTest, ShortOutputAndEmptySections) {
  EXPECT_EQ(KubectlDescribe("Name: a\nEvents:\n"), "Name: a\nEvents:\n");
  std::string text = "Name: a\nVolumes:\nEvents:\n  e1\n";
  // Twenty more headings make the text long enough to be summarised, unlike the two-line input
  // above. Repeated headings are not merged.
  for (int i = 0; i < 20; ++i) text += "Annotations:\n";
  const std::string out = KubectlDescribe(text);
  // A section without lines is its name and a line feed.
  EXPECT_TRUE(out.starts_with("Name: a\nVolumes\n\nEvents\n  e1\nAnnotations\n\nAnnotations\n"))
      << out;
}

}  // namespace
}  // namespace drov::infrastructure::filters::transforms

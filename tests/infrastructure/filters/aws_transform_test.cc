/*
 * Checks Aws, which sums up a JSON object on one line and gives a table, an array or malformed
 * JSON back as text.
 */
#include "infrastructure/filters/aws_transform.h"

#include <gtest/gtest.h>

#include <string>

#include "filter_test_support.h"

namespace drov::infrastructure::filters::transforms {
namespace {

using testing::FilterFixture;

TEST(AwsTest, JsonObjectResponsesBecomeOneLine) {
  EXPECT_EQ(Aws(FilterFixture("aws_list_buckets.json")),
            "JSON: {Buckets: [3 items], Owner: {...}}");
  // Numbers keep their spelling (1.50, 1e3), null leaves only its key, and f counts top-level
  // items: [1,2], {"x":[3]} and 4 make 3.
  EXPECT_EQ(Aws(R"({"a":1.50,"b":true,"c":false,"d":null,"e":"q\"x","f":[[1,2],{"x":[3]},4],)"
                R"("g":-12,"h":1e3})"),
            R"(JSON: {a: 1.50, b: True, c: False, d, e: "q"x", f: [3 items], g: -12, h: 1e3})");
}

TEST(AwsTest, OnlyTheFirstTwentyMembersAreListed) {
  std::string json = "{";
  for (int i = 0; i < 25; ++i)
    json += (i ? "," : "") + ("\"k" + std::to_string(i) + "\":" + std::to_string(i));
  json += "}";
  const std::string out = Aws(json);
  EXPECT_TRUE(out.ends_with("k19: 19}")) << out;
  EXPECT_EQ(out.find("k20"), std::string::npos);
}

TEST(AwsTest, OtherOutputIsCompactedToFifteenLines) {
  const std::string table = Aws(FilterFixture("aws_table.txt"));
  EXPECT_TRUE(table.starts_with("-----"));
  EXPECT_TRUE(table.ends_with("\n... (1 more lines)"));
  EXPECT_EQ(Aws("[]"), "[]");
  EXPECT_EQ(Aws("{}"), "{}");
  // The trailing comma makes this invalid JSON, so the text must come back unchanged instead of
  // being half summarised.
  EXPECT_EQ(Aws("{\"a\":1,}"), "{\"a\":1,}");
  EXPECT_EQ(Aws("  \n"), "ok");
}

}  // namespace
}  // namespace drov::infrastructure::filters::transforms

#include "common/json_parse.h"

#include <gtest/gtest.h>

#include <string>

#include "common/json_direct_parser.h"

namespace drov::common {
namespace {

std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Hostile input, the whole suite [label: hostile]
TEST(JsonParseTest, DepthIsBoundedWithoutRecursion) {
  EXPECT_NO_THROW(ParseJsonStrict(Nested(64)));
  EXPECT_THROW(ParseJsonStrict(Nested(65)), JsonParseError);
  // A hostile document must end as an error, not as a stack overflow.
  try {
    ParseJsonStrict(std::string(1000000, '['));
    FAIL() << "accepted";
  } catch (const JsonParseError& e) {
    EXPECT_STREQ(e.what(), "The maximum configured depth of 64 has been exceeded.");
  }
  EXPECT_NO_THROW(ParseJsonStrict(Nested(3), 3));
  EXPECT_THROW(ParseJsonStrict(Nested(4), 3), JsonParseError);
  // Brackets inside strings are text.
  EXPECT_NO_THROW(ParseJsonStrict("[\"" + std::string(100, '[') + "\"]", 1));
}

TEST(JsonParseTest, StrictSyntax) {
  for (const char* bad : {"", "{", "{\"a\":1,}", "[1,]", "// c\n{}", "/* c */{}", "{} x", "{'a':1}",
                          "{\"a\":\"\xFF\"}", "nul"}) {
    EXPECT_THROW(ParseJsonStrict(bad), JsonParseError) << bad;
  }
  EXPECT_EQ(ParseJsonStrict("\xEF\xBB\xBF{\"a\":1}")["a"], 1);
  EXPECT_TRUE(ParseJsonStrict(" null ").is_null());
}

TEST(JsonParseTest, KeepsMemberOrderAndTakesTheLastOfARepeatedMember) {
  const nlohmann::ordered_json doc = ParseJsonStrict(R"({"z":1,"a":{"y":[1,{"b":2}]},"z":3})");
  EXPECT_EQ(doc.dump(), R"({"z":3,"a":{"y":[1,{"b":2}]}})");
}

// Past a few members the names are looked up by hash: repeats far apart
// must still keep their first place and their last value, on the fast road
// and on the slow one (which a number too small for a double sends it to).
TEST(JsonParseTest, AWideObjectKeepsTheFirstPlaceAndLastValueOfARepeatedMember) {
  for (const std::string tail : {"0", "1e-400"}) {
    std::string text = "{";
    for (int i = 0; i < 60; ++i) text += "\"k" + std::to_string(i % 45) + "\":" + std::to_string(i) + ",";
    text += "\"nested\":{\"k1\":1,\"k1\":2},\"k3\":" + tail + "}";
    SCOPED_TRACE(tail);
    ASSERT_EQ(TryParseJsonDirect(text, kProtocolJsonMaxDepth).has_value(), tail == "0") << "not the road meant";
    const nlohmann::ordered_json doc = ParseJsonStrict(text);
    EXPECT_EQ(doc.dump(), nlohmann::ordered_json::parse(text).dump());
    ASSERT_EQ(doc.size(), 46u);
    EXPECT_EQ(doc.begin().key(), "k0");
    EXPECT_EQ(doc["k0"], 45);
    EXPECT_EQ(doc["k44"], 44);
    EXPECT_EQ(doc["nested"].dump(), R"({"k1":2})");
  }
}

TEST(JsonParseTest, ErrorMessageIsOneShortLine) {
  try {
    ParseJsonStrict("{\"a\": \"" + std::string(5000, 'x'));
    FAIL() << "accepted";
  } catch (const JsonParseError& e) {
    const std::string message = e.what();
    EXPECT_TRUE(message.starts_with("parse error at line 1, column ")) << message;
    EXPECT_LT(message.size(), 200u) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace drov::common

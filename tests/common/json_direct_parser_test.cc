#include "common/json_direct_parser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/json_parse.h"

namespace drov::common {
namespace {

using Json = nlohmann::ordered_json;

/// What nlohmann's own strict reader makes of `text`, or nothing.
std::optional<Json> Reference(const std::string& text) {
  try {
    return Json::parse(text);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// The direct reader may leave a text to the slow road, but what it accepts
// it must read exactly as nlohmann does: same values, same types, same
// member order.
TEST(JsonDirectParserTest, ReadsWhatItAcceptsAsTheLibraryDoes) {
  const std::vector<std::string> accepted = {
      R"({"a":1,"b":-2,"c":1.5,"d":true,"e":false,"f":null,"g":"x","h":[],"i":{}})",
      "  [1, 2 ,\t3 ]\r\n",
      "\xEF\xBB\xBF{\"bom\":1}",
      R"("\u00e9\ud83d\ude00 \" \\ \/ \b \f \n \r \t")",
      "\"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80\"",
      R"({"a":1,"b":2,"a":3})",  // the first place, the last value
      "18446744073709551615",    // the largest unsigned
      "-9223372036854775808",    // the smallest signed
      "18446744073709551616",    // past both: a double
      "-9223372036854775809",
      "-0", "0", "0.5e-3", "1E+2", "2e308x", "1e999",
      R"({"x":[{"y":[null,[true]]}]})",
      "\"\\u0000\"",
  };
  for (const std::string& text : accepted) {
    SCOPED_TRACE(text);
    const std::optional<Json> reference = Reference(text);
    const std::optional<Json> direct = TryParseJsonDirect(text, kProtocolJsonMaxDepth);
    if (!direct) continue;  // left to the slow road: always allowed
    ASSERT_TRUE(reference.has_value()) << "accepted what the library refuses";
    EXPECT_EQ(*direct, *reference);
    EXPECT_EQ(direct->dump(), reference->dump());
    EXPECT_EQ(direct->type(), reference->type());
  }
  // The common forms must take the fast road, or it saves nothing.
  EXPECT_TRUE(TryParseJsonDirect(accepted[0], 64).has_value());
  EXPECT_TRUE(TryParseJsonDirect(accepted[3], 64).has_value());
}

TEST(JsonDirectParserTest, RefusesWhatIsNotStrictJson) {
  const std::vector<std::string> refused = {
      "", " ", "{", "[1,]", "{\"a\":1,}", "{'a':1}", "[01]", "[1.]", "[.5]", "[+1]", "[1e]", "tru", "nul",
      "\"a", "\"\\x\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"",
      "\"a\tb\"",              // a raw control character
      "\"\xC3\"", "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xFF\"",
      "[1] [2]", "// c\n1", "{\"a\" 1}", "[1 2]", "\xEF\xBB",
  };
  for (const std::string& text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(TryParseJsonDirect(text, 64).has_value());
    EXPECT_THROW(ParseJsonStrict(text), JsonParseError);
  }
}

TEST(JsonDirectParserTest, DepthLimitIsTheStrictReadersOne) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(TryParseJsonDirect(nested(3), 3).has_value());
  EXPECT_FALSE(TryParseJsonDirect(nested(4), 3).has_value());
  EXPECT_THROW(ParseJsonStrict(nested(4), 3), JsonTooDeepError);
}

// Random damage to valid documents: whatever the direct reader accepts, the
// library accepts as the same document.
TEST(JsonDirectParserTest, DamagedDocumentsNeverReadDifferently) {
  const std::vector<std::string> seeds = {
      R"({"jsonrpc":"2.0","id":7,"result":{"content":[{"type":"text","text":"a\nb \u00e9"}],"isError":false}})",
      R"([1,-2.5e3,"x\\y",{"k":[true,null]},18446744073709551615])",
  };
  std::mt19937 random(20240601);
  const std::string alphabet = "{}[]\",:\\0123456789.eE+-tfnu \x80\xC3\xA9";
  for (int i = 0; i < 20000; ++i) {
    std::string text = seeds[i % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text.erase(at, 1); break;
        case 1: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
        default: text[at] = alphabet[random() % alphabet.size()]; break;
      }
    }
    const std::optional<Json> direct = TryParseJsonDirect(text, 64);
    if (!direct) continue;
    const std::optional<Json> reference = Reference(text);
    ASSERT_TRUE(reference.has_value()) << text;
    ASSERT_EQ(direct->dump(), reference->dump()) << text;
  }
}

TEST(JsonDirectParserTest, ALargeStringIsReadWhole) {
  const std::string text = "{\"text\":\"" + std::string(3 << 20, 'x') + "\\n\"}";
  const std::optional<Json> direct = TryParseJsonDirect(text, 64);
  ASSERT_TRUE(direct.has_value());
  EXPECT_EQ((*direct)["text"].get_ref<const std::string&>().size(), (3u << 20) + 1);
}

}  // namespace
}  // namespace drov::common

#include "infrastructure/config/config_json_flattener.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace drov::infrastructure::config {
namespace {

using Entries = std::vector<ConfigEntry>;

TEST(ConfigJsonFlattenerTest, FlattensDocumentsIntoKeyPaths) {
  struct Case {
    const char* name;
    std::string json;
    Entries expected;
  };
  const Case cases[] = {
      {"scalars keep their text",
       R"({"s": "x", "t": true, "f": false, "i": -3, "d": 1.50, "e": 1e3, "n": null})",
       {{"s", "x"}, {"t", "True"}, {"f", "False"}, {"i", "-3"}, {"d", "1.50"}, {"e", "1e3"},
        {"n", std::nullopt}}},
      {"nested objects and arrays",
       R"({"a": {"b": {"c": "1"}}, "list": ["x", {"k": "y"}, ["z"]]})",
       {{"a:b:c", "1"}, {"list:0", "x"}, {"list:1:k", "y"}, {"list:2:0", "z"}}},
      {"empty containers set their own key",
       R"({"o": {}, "l": [], "deep": {"l": [[]]}})",
       {{"o", ""}, {"l", ""}, {"deep:l:0", ""}}},
      {"empty root sets nothing", "{}", {}},
      {"comments and trailing commas",
       "// leading\n{\n  \"a\": [\"x\", \"y\", /* note */ ],\n  \"b\": 1, // end\n}\n",
       {{"a:0", "x"}, {"a:1", "y"}, {"b", "1"}}},
      {"commas and comment markers inside strings stay",
       R"({"a": "x,}", "b": "// not a comment,]", "c": "q\",]"})",
       {{"a", "x,}"}, {"b", "// not a comment,]"}, {"c", "q\",]"}}},
      {"same member name in different objects is no duplicate",
       R"({"a": {"x": 1}, "b": {"x": 2}})",
       {{"a:x", "1"}, {"b:x", "2"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FlattenConfigJson(c.json), c.expected) << c.name;
  }
}

TEST(ConfigJsonFlattenerTest, RejectsDocumentsThatAreNoConfiguration) {
  struct Case {
    const char* name;
    std::string json;
    std::string message_part;
  };
  const Case cases[] = {
      {"root array", R"(["a"])", "must be an object. Instead, 'Array'"},
      {"root string", R"("a")", "must be an object. Instead, 'String'"},
      {"duplicate ignoring case", R"({"Enabled": true, "enabled": false})", "duplicate key 'enabled'"},
      {"duplicate after flattening", R"({"a": {"b": 1}, "A:B": 2})", "duplicate key 'A:B'"},
      {"duplicate array item key", R"({"l": ["x"], "L:0": "y"})", "duplicate key 'L:0'"},
      {"not JSON", "{\"a\": }", ""},
      {"comma without a value before it", R"({"a": [,]})", ""},
      {"lone comma in object", "{,}", ""},
      {"two commas", R"({"a": [1,,]})", ""},
      {"unterminated comment", "{\"a\": 1 /* open", ""},
      {"empty text", "", ""},
  };
  for (const Case& c : cases) {
    try {
      FlattenConfigJson(c.json);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const ConfigFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

TEST(ConfigJsonFlattenerTest, BlankingTrailingCommasKeepsOffsets) {
  std::string text = "{\"a\": [1, 2,], \"b\": \",]\",}";
  std::string blanked = BlankTrailingCommas(text);
  EXPECT_EQ(blanked, "{\"a\": [1, 2 ], \"b\": \",]\" }");
}

}  // namespace
}  // namespace drov::infrastructure::config

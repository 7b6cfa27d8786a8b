/*
 * Feeds JSON texts to FlattenConfigJson and compares the resulting entries of key path, text and
 * kind, order included. Texts that are no configuration must raise ConfigFormatError with a
 * message fit for users. BlankTrailingCommas is also tested alone, because its result must keep
 * every other character in place.
 */
#include "infrastructure/config/config_json_flattener.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace drov::infrastructure::config {
namespace {

using Entries = std::vector<ConfigEntry>;
// Short names for the tables below. Rows that give no kind, such as {"s", "x"}, expect a string
// value.
constexpr ConfigValueKind kNumber = ConfigValueKind::kNumber;
constexpr ConfigValueKind kBoolean = ConfigValueKind::kBoolean;
constexpr ConfigValueKind kNull = ConfigValueKind::kNull;
constexpr ConfigValueKind kEmptyList = ConfigValueKind::kEmptyList;
constexpr ConfigValueKind kEmptyObject = ConfigValueKind::kEmptyObject;

TEST(ConfigJsonFlattenerTest, FlattensDocumentsIntoKeyPaths) {
  struct Case {
    const char* name;
    std::string json;
    Entries expected;
  };
  // Member names and array indexes are joined with ':', so the "y" inside the second item of
  // "list" gets the key list:1:k. Numbers keep their spelling (1.50 stays "1.50"), while booleans
  // become "True" and "False".
  const Case cases[] = {
      {"scalars keep their text and what they were written as",
       R"({"s": "x", "t": true, "f": false, "i": -3, "d": 1.50, "e": 1e3, "n": null})",
       {{"s", "x"}, {"t", "True", kBoolean}, {"f", "False", kBoolean}, {"i", "-3", kNumber},
        {"d", "1.50", kNumber}, {"e", "1e3", kNumber}, {"n", std::nullopt, kNull}}},
      {"nested objects and arrays",
       R"({"a": {"b": {"c": "1"}}, "list": ["x", {"k": "y"}, ["z"]]})",
       {{"a:b:c", "1"}, {"list:0", "x"}, {"list:1:k", "y"}, {"list:2:0", "z"}}},
      {"empty containers set their own key",
       R"({"o": {}, "l": [], "deep": {"l": [[]]}})",
       {{"o", "", kEmptyObject}, {"l", "", kEmptyList}, {"deep:l:0", "", kEmptyList}}},
      {"empty root sets nothing", "{}", {}},
      {"comments and trailing commas",
       "// leading\n{\n  \"a\": [\"x\", \"y\", /* note */ ],\n  \"b\": 1, // end\n}\n",
       {{"a:0", "x"}, {"a:1", "y"}, {"b", "1", kNumber}}},
      {"commas and comment markers inside strings stay",
       R"({"a": "x,}", "b": "// not a comment,]", "c": "q\",]"})",
       {{"a", "x,}"}, {"b", "// not a comment,]"}, {"c", "q\",]"}}},
      {"same member name in different objects is no duplicate",
       R"({"a": {"x": 1}, "b": {"x": 2}})",
       {{"a:x", "1", kNumber}, {"b:x", "2", kNumber}}},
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
  // Keys are compared after flattening and without regard to case: {"a": {"b": 1}} gives a:b,
  // which "A:B" repeats. The message names the later key in its own spelling. In the parse error
  // row, column 7 is the closing brace, counted from 1.
  const Case cases[] = {
      {"root array", R"(["a"])", "must be a JSON object ({ … }), not an array."},
      {"root string", R"("a")", "must be a JSON object ({ … }), not a string."},
      {"duplicate ignoring case", R"({"Enabled": true, "enabled": false})", "duplicate key 'enabled'"},
      {"duplicate after flattening", R"({"a": {"b": 1}, "A:B": 2})", "duplicate key 'A:B'"},
      {"duplicate array item key", R"({"l": ["x"], "L:0": "y"})", "duplicate key 'L:0'"},
      {"not JSON, with its position", "{\"a\": }", "parse error at line 1, column 7"},
      {"comma without a value before it", R"({"a": [,]})", ""},
      {"lone comma in object", "{,}", ""},
      {"two commas", R"({"a": [1,,]})", ""},
      {"unterminated comment", "{\"a\": 1 /* open", ""},
      {"empty text", "", ""},
  };
  for (const Case& c : cases) {
    try {
      FlattenConfigJson(c.json);
      // Reached only when nothing was thrown. An exception of another type is not caught here and
      // fails the test through the framework.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const ConfigFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos)
          << c.name << ": " << e.what();
      // The JSON library's own message prefix must not leak into the text.
      EXPECT_EQ(std::string(e.what()).find("json.exception"), std::string::npos) << e.what();
    }
  }
}

TEST(ConfigJsonFlattenerTest, BlankingTrailingCommasKeepsOffsets) {
  // The commas after 2 and after the last string are trailing and become blanks. The one inside
  // ",]" is string content and stays. Since the length does not change, a parse position in the
  // blanked text is also right for the original.
  std::string text = "{\"a\": [1, 2,], \"b\": \",]\",}";
  std::string blanked = BlankTrailingCommas(text);
  EXPECT_EQ(blanked, "{\"a\": [1, 2 ], \"b\": \",]\" }");
}

}  // namespace
}  // namespace drov::infrastructure::config

/*
 * Pins the edits JsonTextEditor makes to JSON text: appending, removing and replacing values while
 * the text around them stays as it was. The tests parse a text, call an edit with a path of child
 * indexes and compare the whole of text() with an expected string, so spacing and line ends count
 * as much as values. Additions take their layout from their surroundings, and removing one again
 * must restore the original bytes. The last test covers roots that are not objects and text that
 * does not parse.
 */
#include "infrastructure/hooks/json_text_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "infrastructure/hooks/config_file.h"

namespace drov::infrastructure::hooks {
namespace {

using common::JsonNode;

JsonNode Parse(const std::string& json) { return common::ParseStrictJson(json).Value(); }

// One addition to a file of a given layout: what the file reads afterwards,
// and that taking the addition out again gives the very same bytes back.
struct AddCase {
  std::string name;
  std::string before;
  // Child indexes from the root down: an empty path is the root itself, and {0} is the value of
  // its first member.
  JsonTextEditor::Path container;
  std::string member;  // empty: an array element
  std::string value;
  std::string after;
};

TEST(JsonTextEditorTest, AdditionsFollowTheLayoutAroundThemAndComeOutAgainByteForByte) {
  // A one-line file without spaces gets a value without spaces, while one with a space after
  // colons and commas turns {"d":[3,4]} into {"d": [3, 4]}. An empty root gives no layout to copy
  // and opens over several lines.
  const std::vector<AddCase> cases = {
      {"member of a two-space file", "{\n  \"a\": 1\n}\n", {}, "b", R"({"c":[1,2]})",
       "{\n  \"a\": 1,\n  \"b\": {\n    \"c\": [\n      1,\n      2\n    ]\n  }\n}\n"},
      {"compact one-line file stays one line", R"({"numStartups":3,"x":{"y":[1]}})", {}, "mcpServers",
       R"({"drov":{"type":"stdio","args":["serve"]}})",
       R"({"numStartups":3,"x":{"y":[1]},"mcpServers":{"drov":{"type":"stdio","args":["serve"]}}})"},
      {"one-line file with spaces keeps its spaces", R"({"a": 1, "b": [1, 2]})", {}, "c", R"({"d":[3,4]})",
       R"({"a": 1, "b": [1, 2], "c": {"d": [3, 4]}})"},
      {"CR LF and tabs", "{\r\n\t\"a\": {\r\n\t\t\"b\": 1\r\n\t}\r\n}", {0}, "c", "[true]",
       "{\r\n\t\"a\": {\r\n\t\t\"b\": 1,\r\n\t\t\"c\": [\r\n\t\t\ttrue\r\n\t\t]\r\n\t}\r\n}"},
      {"beside a one-line sibling, one line too", "{\n  \"hooks\": [\n    {\"m\": \"a\", \"h\": [1]}\n  ]\n}", {0},
       "", R"({"m":"","h":[2]})", "{\n  \"hooks\": [\n    {\"m\": \"a\", \"h\": [1]},\n    {\"m\": \"\", \"h\": [2]}\n  ]\n}"},
      {"inline array element", "{\n  \"allow\": [\"Bash(git status:*)\"]\n}", {0}, "", R"("Read")",
       "{\n  \"allow\": [\"Bash(git status:*)\", \"Read\"]\n}"},
      {"empty object in a multi-line file", "{\n  \"hooks\": {}\n}", {0}, "PreToolUse", "[1]",
       "{\n  \"hooks\": {\n    \"PreToolUse\": [\n      1\n    ]\n  }\n}"},
      {"empty root", "{}", {}, "a", "1", "{\n  \"a\": 1\n}"},
      {"strings and numbers as written", "{\n  \"n\": 1.50e3,\n  \"s\": \"\\u00e9\\n\"\n}", {}, "t",
       "\"Gr\xC3\xBC\xC3\x9F" "e \\\"q\\\"\"",
       "{\n  \"n\": 1.50e3,\n  \"s\": \"\\u00e9\\n\",\n  \"t\": \"Gr\xC3\xBC\xC3\x9F" "e \\\"q\\\"\"\n}"},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.name);
    JsonTextEditor editor = JsonTextEditor::Parse("s.json", c.before);
    if (c.member.empty()) {
      editor.AppendElement(c.container, Parse(c.value));
    } else {
      editor.AppendMember(c.container, c.member, Parse(c.value));
    }
    EXPECT_EQ(editor.text(), c.after);
    // The tree is read again after the edit, and the path is followed by position through objects
    // and arrays alike. The new child is the last in its container, so count - 1 is the one to
    // take out.
    const JsonNode* container = &editor.root();
    for (size_t index : c.container) {
      container = container->is_object() ? &container->members()[index].value : &container->elements()[index];
    }
    const size_t count = container->is_object() ? container->members().size() : container->elements().size();
    editor.RemoveChild(c.container, count - 1);
    EXPECT_EQ(editor.text(), c.before);
  }
}

TEST(JsonTextEditorTest, RemovingAMemberTakesItsSeparatorAndLeavesTheRestAsWritten) {
  struct Case {
    std::string name;
    std::string before;
    JsonTextEditor::Path container;
    size_t index;
    std::string after;
  };
  // A first child goes with the comma after it and a last one with the comma before it. Removing
  // the sole element also drops the spaces around it, so [ 1 ] becomes [].
  const std::vector<Case> cases = {
      {"first of three", "{\n  \"a\": 1,\n  \"b\": [ 2 ],\n  \"c\": 3\n}", {}, 0, "{\n  \"b\": [ 2 ],\n  \"c\": 3\n}"},
      {"middle of a one-line object", R"({"a":1, "b":2, "c":3})", {}, 1, R"({"a":1, "c":3})"},
      {"last element", "{\"x\": [\n  1,\n  2\n]}", {0}, 1, "{\"x\": [\n  1\n]}"},
      {"only element", "{\"x\": [ 1 ]}", {0}, 0, "{\"x\": []}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonTextEditor editor = JsonTextEditor::Parse("s.json", c.before);
    editor.RemoveChild(c.container, c.index);
    EXPECT_EQ(editor.text(), c.after);
  }
}

// The old value decides the layout of the new one: a spans several lines and so does its
// replacement, while b stays on one line. The bare string in c has no layout of its own, so its
// replacement follows the multi-line file.
TEST(JsonTextEditorTest, ReplacingAValueKeepsItsPlaceAndItsLayout) {
  JsonTextEditor editor = JsonTextEditor::Parse(
      "s.json", "{\n  \"a\": {\n    \"old\": true\n  },\n  \"b\": {\"old\": 1},\n  \"c\": \"x\"\n}");
  editor.Replace({0}, Parse(R"({"n":[1]})"));
  editor.Replace({1}, Parse(R"({"n":[1]})"));
  editor.Replace({2}, Parse(R"({"n":2})"));
  EXPECT_EQ(editor.text(),
            "{\n  \"a\": {\n    \"n\": [\n      1\n    ]\n  },\n  \"b\": {\"n\": [1]},\n  \"c\": {\n    \"n\": 2\n  }\n}");
}

TEST(JsonTextEditorTest, NullRootIsAnEmptyObjectAndOtherRootsAreRefused) {
  // A null root is treated as an empty object, and the newline after it is kept.
  JsonTextEditor editor = JsonTextEditor::Parse("s.json", "null\n");
  EXPECT_TRUE(editor.root().is_object());
  editor.AppendMember({}, "a", Parse("1"));
  EXPECT_EQ(editor.text(), "{\n  \"a\": 1\n}\n");
  try {
    JsonTextEditor::Parse("/x/s.json", "[1]");
    ADD_FAILURE();
  } catch (const ConfigFileError& error) {
    EXPECT_EQ(std::string(error.what()), "/x/s.json: the JSON root is an array, not an object");
  }
  try {
    JsonTextEditor::Parse("s.json", "{\"a\":1,}");
    ADD_FAILURE();
  } catch (const ConfigFileError& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("Invalid JSON: ")) << error.what();
  }
}

}  // namespace
}  // namespace drov::infrastructure::hooks

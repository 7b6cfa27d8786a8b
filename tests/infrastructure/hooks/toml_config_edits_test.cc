#include "infrastructure/hooks/toml_config_edits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "infrastructure/hooks/toml_section_helper.h"

namespace drov::infrastructure::hooks {
namespace {

using Lines = std::vector<std::string>;

// One edit of a table of cases: the input lines, and the expected lines when
// the edit changes something.
struct EditCase {
  std::string name;
  Lines input;
  Lines expected;
  bool changed;
};

template <typename Edit>
void ExpectEdits(const std::vector<EditCase>& cases, Edit&& edit) {
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TomlEdit result = edit(c.input);
    EXPECT_EQ(result.changed, c.changed);
    if (c.changed) {
      EXPECT_EQ(result.lines, c.expected);
    }
  }
}

TEST(TomlSectionHelperTest, TryParseHeaderPath) {
  struct Case {
    std::string line;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {"[features]", "features"},
      {"  [ mcp_servers.drov ]  \r", "mcp_servers.drov"},
      {"[[profiles.list]]", "profiles.list"},
      {"[features]  # flags", "features"},
      {"[[open", std::nullopt},
      {"[open", std::nullopt},
      {"key = [1]", std::nullopt},
      {"# [features]", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TomlSectionHelper::TryParseHeaderPath(c.line), c.path);
  }
}

TEST(TomlSectionHelperTest, TableEndsAtTheFirstHeaderOutsideIt) {
  const Lines lines = {"[mcp_servers.drov]", "command = \"drov\"", "[mcp_servers.drov.env]", "A = \"1\"",
                       "[[mcp_servers.drov.list]]", "[mcp_servers.drovx]", "x = 1"};
  EXPECT_EQ(TomlSectionHelper::FindNextNonDescendantSection(lines, 1, "mcp_servers.drov"), 5);
  EXPECT_EQ(TomlSectionHelper::FindNextNonDescendantSection(lines, 6, "mcp_servers.drov"), -1);
  // "[[" without "]]" is no header, yet it still ends the table.
  const Lines broken = {"[a]", "x = 1", "[[a.b", "y = 2"};
  EXPECT_EQ(TomlSectionHelper::FindNextNonDescendantSection(broken, 1, "a"), 2);
}

TEST(TomlConfigEditsTest, PatchTomlSectionContent) {
  const std::string content = "command = \"/bin/drov\"\nargs = [\"serve\"]";
  const std::vector<EditCase> cases = {
      {"empty file", {}, {"[mcp_servers.drov]", "command = \"/bin/drov\"", "args = [\"serve\"]"}, true},
      {"text before gets one empty line",
       {"model = \"o3\""},
       {"model = \"o3\"", "", "[mcp_servers.drov]", "command = \"/bin/drov\"", "args = [\"serve\"]"},
       true},
      {"blank last line is reused",
       {"model = \"o3\"", "  "},
       {"model = \"o3\"", "  ", "[mcp_servers.drov]", "command = \"/bin/drov\"", "args = [\"serve\"]"},
       true},
      {"same content with trailing blanks and CRs is unchanged",
       {"[mcp_servers.drov]", "command = \"/bin/drov\"\r", "args = [\"serve\"]", "", "", "[other]"},
       {"[mcp_servers.drov]", "command = \"/bin/drov\"\r", "args = [\"serve\"]", "", "", "[other]"},
       false},
      {"differing table replaced with its sub-tables and blank lines",
       {"# keep", "[mcp_servers.drov]  # mine", "command = \"old\"", "[mcp_servers.drov.env]", "A = \"1\"", "",
        "[mcp_servers.other]", "command = \"x\""},
       {"# keep", "[mcp_servers.drov]  # mine", "command = \"/bin/drov\"", "args = [\"serve\"]",
        "[mcp_servers.other]", "command = \"x\""},
       true},
      {"a longer name is another table",
       {"[mcp_servers.drovx]", "command = \"x\""},
       {"[mcp_servers.drovx]", "command = \"x\"", "", "[mcp_servers.drov]", "command = \"/bin/drov\"",
        "args = [\"serve\"]"},
       true},
  };
  ExpectEdits(cases, [&](const Lines& lines) { return PatchTomlSectionContent(lines, "mcp_servers.drov", content); });
  // An unchanged table comes back as it was.
  EXPECT_EQ(PatchTomlSectionContent(cases[3].input, "mcp_servers.drov", content).lines, cases[3].input);
}

TEST(TomlConfigEditsTest, EnsureCodexHooksFeature) {
  const std::vector<EditCase> cases = {
      {"empty file", {}, {"[features]", "hooks = true"}, true},
      {"already on", {"[features]", "hooks = true"}, {"[features]", "hooks = true"}, false},
      {"false becomes true, indent kept", {"[features]", "  hooks=false"}, {"[features]", "  hooks = true"}, true},
      {"comment gets two spaces",
       {"[features]", "hooks = true # on"},
       {"[features]", "hooks = true  # on"},
       true},
      {"old name is renamed, comment kept",
       {"[features]", "codex_hooks = false   # legacy  "},
       {"[features]", "hooks = true  # legacy"},
       true},
      {"old name goes when the new one is set",
       {"[features]", "codex_hooks = true", "hooks = true", "other = 1"},
       {"[features]", "", "hooks = true", "other = 1"},
       true},
      {"inserted after the table's last key, blank line before next table stays",
       {"[features]", "web = true", "", "[tools]", "x = 1"},
       {"[features]", "web = true", "hooks = true", "", "[tools]", "x = 1"},
       true},
      // A header with a comment is still [features]: no second table.
      {"header with a comment",
       {"[features]  # flags", "hooks = false"},
       {"[features]  # flags", "hooks = true"},
       true},
      {"stray assignment before the first table is emptied and its blank run compacted",
       {"model = \"o3\"", "hooks = true", "", "[features]", "web = true"},
       {"model = \"o3\"", "", "[features]", "web = true", "hooks = true"},
       true},
      {"repeat inside [features] is emptied",
       {"[features]", "hooks = true", "hooks = false"},
       {"[features]", "hooks = true"},
       true},
      // The same key in another table is the user's own setting.
      {"profile setting stays",
       {"[profiles.fast.features]", "hooks = false", "", "[features]", "web = true"},
       {"[profiles.fast.features]", "hooks = false", "", "[features]", "web = true", "hooks = true"},
       true},
      // Lines of a multi-line string are text, whatever they look like.
      {"header and key inside a multi-line string",
       {"notes = \"\"\"", "[features]", "hooks = false", "\"\"\""},
       {"notes = \"\"\"", "[features]", "hooks = false", "\"\"\"", "", "[features]", "hooks = true"},
       true},
      {"literal multi-line string in [features]",
       {"[features]", "doc = \'\'\'", "[tools]", "hooks = false\'\'\'", "web = true"},
       {"[features]", "doc = \'\'\'", "[tools]", "hooks = false\'\'\'", "web = true", "hooks = true"},
       true},
      {"a quoted # is no comment", {"[features]", "hooks = false # \"x\""},
       {"[features]", "hooks = true  # \"x\""}, true},
      {"keys that only look alike are not assignments",
       {"hooks_dir = 1", "\"hooks\" = 2", "# hooks = false", "hooks.x = 3"},
       {"hooks_dir = 1", "\"hooks\" = 2", "# hooks = false", "hooks.x = 3", "", "[features]", "hooks = true"},
       true},
  };
  ExpectEdits(cases, [](const Lines& lines) { return EnsureCodexHooksFeature(lines); });
}

TEST(TomlConfigEditsTest, BlankLinesAwayFromTheEditStay) {
  // Blank lines inside a multi-line string are part of its value.
  const Lines input = {"instructions = \"\"\"", "first", "", "", "", "last\"\"\"", "", "", "[features]",
                       "hooks = false", "", ""};
  const Lines expected = {"instructions = \"\"\"", "first", "", "", "", "last\"\"\"", "", "", "[features]",
                          "hooks = true"};
  const TomlEdit hooks = EnsureCodexHooksFeature(input);
  EXPECT_TRUE(hooks.changed);
  EXPECT_EQ(hooks.lines, expected);

  const TomlEdit root = EnsureCodexWritableRoot(input, "/d");
  ASSERT_TRUE(root.changed);
  EXPECT_EQ(Lines(root.lines.begin(), root.lines.begin() + 8), Lines(input.begin(), input.begin() + 8));
}

TEST(TomlConfigEditsTest, EnsureCodexWritableRoot) {
  const std::string root = "/home/u/.drov";
  const std::vector<EditCase> cases = {
      // sandbox_mode is never added: that would change how every project runs.
      {"empty file",
       {},
       {"[sandbox_workspace_write]", "writable_roots = [", "  \"/home/u/.drov\"", "]"},
       true},
      {"sandbox_mode of the user stays",
       {"sandbox_mode = \"read-only\""},
       {"sandbox_mode = \"read-only\"", "", "[sandbox_workspace_write]", "writable_roots = [",
        "  \"/home/u/.drov\"", "]"},
       true},
      {"table without the key",
       {"[sandbox_workspace_write]", "network_access = true"},
       {"[sandbox_workspace_write]", "writable_roots = [", "  \"/home/u/.drov\"", "]", "network_access = true"},
       true},
      {"one-line array",
       {"[sandbox_workspace_write]", "writable_roots = [\"/tmp\"]  # mine"},
       {"[sandbox_workspace_write]", "writable_roots = [\"/tmp\", \"/home/u/.drov\"]  # mine"},
       true},
      {"empty one-line array",
       {"[sandbox_workspace_write]", "writable_roots = []"},
       {"[sandbox_workspace_write]", "writable_roots = [\"/home/u/.drov\"]"},
       true},
      // The root goes first, with a comma of its own: no line of the user's changes.
      {"multi-line array without a final comma",
       {"[sandbox_workspace_write]", "writable_roots = [", "  \"/a\"", "", "]"},
       {"[sandbox_workspace_write]", "writable_roots = [", "  \"/home/u/.drov\",", "  \"/a\"", "", "]"},
       true},
      {"multi-line array with a final comma",
       {"[sandbox_workspace_write]", "writable_roots = [", "  \"/a\",", "]"},
       {"[sandbox_workspace_write]", "writable_roots = [", "  \"/home/u/.drov\",", "  \"/a\",", "]"},
       true},
      {"multi-line array with its first item on the opening line",
       {"[sandbox_workspace_write]", "writable_roots = [\"/a\",", "  \"/b\"", "]"},
       {"[sandbox_workspace_write]", "writable_roots = [\"/a\",", "  \"/home/u/.drov\",", "  \"/b\"", "]"},
       true},
      {"already listed",
       {"[sandbox_workspace_write]", "writable_roots = [", "  \"/home/u/.drov\",", "]"},
       {},
       false},
      {"listed in another quoting is added again",
       {"[sandbox_workspace_write]", "writable_roots = ['/home/u/.drov']"},
       {"[sandbox_workspace_write]", "writable_roots = ['/home/u/.drov', \"/home/u/.drov\"]"},
       true},
      // Brackets and paths in comments are no part of the array.
      {"trailing comment with brackets",
       {"[sandbox_workspace_write]", "writable_roots = [\"/a\"] # see [docs]"},
       {"[sandbox_workspace_write]", "writable_roots = [\"/a\", \"/home/u/.drov\"] # see [docs]"},
       true},
      {"root only named in a comment",
       {"[sandbox_workspace_write]", "writable_roots = [\"/a\"]  # add \"/home/u/.drov\" later"},
       {"[sandbox_workspace_write]", "writable_roots = [\"/a\", \"/home/u/.drov\"]  # add \"/home/u/.drov\" later"},
       true},
      {"multi-line array with comments",
       {"[sandbox_workspace_write]", "writable_roots = [ # roots", "  \"/a\" # first ]", "]"},
       // Drov's root goes first with its own comma, so removing it gives the user's lines back.
       {"[sandbox_workspace_write]", "writable_roots = [ # roots", "  \"/home/u/.drov\",", "  \"/a\" # first ]", "]"},
       true},
      {"table header inside a multi-line string",
       {"doc = \"\"\"", "[sandbox_workspace_write]", "\"\"\""},
       {"doc = \"\"\"", "[sandbox_workspace_write]", "\"\"\"", "", "[sandbox_workspace_write]",
        "writable_roots = [", "  \"/home/u/.drov\"", "]"},
       true},
      {"key in a later table does not count",
       {"[sandbox_workspace_write]", "x = 1", "[other]", "writable_roots = [\"/home/u/.drov\"]"},
       {"[sandbox_workspace_write]", "writable_roots = [", "  \"/home/u/.drov\"", "]", "x = 1", "[other]",
        "writable_roots = [\"/home/u/.drov\"]"},
       true},
  };
  ExpectEdits(cases, [&](const Lines& lines) { return EnsureCodexWritableRoot(lines, root); });
}

TEST(TomlConfigEditsTest, RemoveCodexWritableRootGivesBackWhatTheInstallFound) {
  const std::string root = "/home/u/.drov";
  const std::vector<Lines> before = {
      {},
      {"sandbox_mode = \"read-only\""},
      {"model = \"x\"", "", "[sandbox_workspace_write]", "network_access = true"},
      {"[sandbox_workspace_write]", "writable_roots = [\"/tmp\"]  # mine"},
      {"[sandbox_workspace_write]", "writable_roots = []"},
      // Spaces inside the brackets and a final comma are the user's layout.
      {"[sandbox_workspace_write]", "writable_roots = [ \"/opt/shared\" ] # the team cache"},
      {"[sandbox_workspace_write]", "writable_roots = [ ]"},
      {"[sandbox_workspace_write]", "writable_roots = [\"/a\", ]"},
      {"[sandbox_workspace_write]", "writable_roots = [", "  \"/a\"", "", "]"},
      {"[sandbox_workspace_write]", "writable_roots = [", "  \"/a\",", "]", "", "[other]", "x = 1"},
      {"[sandbox_workspace_write]", "writable_roots = [", "]"},
      // Brackets in a comment are not the array's.
      {"[sandbox_workspace_write]", "writable_roots = [  # see [docs]", "  \"/a\"", "]"},
      {"[sandbox_workspace_write]", "", "[other]", "x = 1"},
  };
  for (const Lines& lines : before) {
    SCOPED_TRACE(testing::PrintToString(lines));
    const TomlEdit installed = EnsureCodexWritableRoot(lines, root);
    ASSERT_TRUE(installed.changed);
    const TomlEdit removed = RemoveCodexWritableRoot(installed.lines, root);
    EXPECT_TRUE(removed.changed);
    EXPECT_EQ(removed.lines, lines);
  }
  const std::vector<EditCase> cases = {
      {"an earlier version's last item: the previous comma stays",
       {"[sandbox_workspace_write]", "writable_roots = [", "  \"/a\",", "  \"/home/u/.drov\"", "]"},
       {"[sandbox_workspace_write]", "writable_roots = [", "  \"/a\",", "]"},
       true},
      {"not listed", {"[sandbox_workspace_write]", "writable_roots = [\"/a\"]"}, {}, false},
      {"listed in another table only", {"[other]", "writable_roots = [\"/home/u/.drov\"]"}, {}, false},
  };
  ExpectEdits(cases, [&](const Lines& lines) { return RemoveCodexWritableRoot(lines, root); });
}

TEST(TomlConfigEditsTest, CodexHooksSwitchedOff) {
  struct Case {
    Lines lines;
    bool off;
  };
  const std::vector<Case> cases = {
      {{"[features]", "hooks = false  # not now"}, true},
      {{"[features]", "codex_hooks = false"}, true},
      {{"[features]", "hooks = true", "codex_hooks = false"}, false},
      {{"[features]", "hooks = true"}, false},
      {{"[other]", "hooks = false"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodexHooksSwitchedOff(c.lines), c.off) << testing::PrintToString(c.lines);
  }
  // The switch stays as the user set it.
  EXPECT_FALSE(EnsureCodexHooksFeature({"[features]", "hooks = true"}).changed);
}

TEST(TomlConfigEditsTest, CodexHookState) {
  const std::string key = "/h/.codex/hooks.json:pre_tool_use:1:0";
  const Lines approved = {"model = \"x\"",
                          "",
                          "[hooks.state]",
                          "",
                          "[hooks.state.\"/h/.codex/hooks.json:pre_tool_use:1:0\"]",
                          "trusted_hash = \"sha256:ab\""};
  EXPECT_TRUE(HasCodexHookState(approved, key));
  EXPECT_FALSE(HasCodexHookState(approved, "/h/.codex/hooks.json:pre_tool_use:0:0"));
  const std::vector<EditCase> cases = {
      {"the last record takes the bare header with it", approved, {"model = \"x\""}, true},
      {"another record keeps it",
       {"[hooks.state]", "", "[hooks.state.\"other:pre_tool_use:0:0\"]", "trusted_hash = \"sha256:cd\"", "",
        "[hooks.state.\"/h/.codex/hooks.json:pre_tool_use:1:0\"]", "trusted_hash = \"sha256:ab\""},
       {"[hooks.state]", "", "[hooks.state.\"other:pre_tool_use:0:0\"]", "trusted_hash = \"sha256:cd\""},
       true},
      {"no record", {"[hooks.state]"}, {}, false},
  };
  ExpectEdits(cases, [&](const Lines& lines) { return RemoveCodexHookState(lines, key); });
}

TEST(TomlConfigEditsTest, ToTomlBasicStringLiteral) {
  EXPECT_EQ(ToTomlBasicStringLiteral(R"(C:\Program Files\drov "x")"), R"("C:\\Program Files\\drov \"x\"")");
  EXPECT_EQ(ToTomlBasicStringLiteral("a\tb\nc\rd\be\ff"), R"("a\tb\nc\rd\be\ff")");
  EXPECT_EQ(ToTomlBasicStringLiteral(std::string("\x01\x7F\xC2\x85", 4)), R"("\u0001\u007F\u0085")");
  EXPECT_EQ(ToTomlBasicStringLiteral("/h/caf\xC3\xA9"), "\"/h/caf\xC3\xA9\"");
}

}  // namespace
}  // namespace drov::infrastructure::hooks

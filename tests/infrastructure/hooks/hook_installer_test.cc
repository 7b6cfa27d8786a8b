#include "infrastructure/hooks/hook_installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/cancellation.h"
#include "common/json_node.h"
#include "infrastructure/hooks/hook_test_support.h"
#include "test_support.h"

namespace drov::infrastructure::hooks {
namespace {

namespace fs = std::filesystem;
using domain::hooks::InstallEntry;
using domain::hooks::InstallOperation;
using domain::hooks::InstallPlan;
using domain::hooks::InstallReport;
using domain::hooks::InstallStatus;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempDir;

constexpr const char* kClaudeHook =
    R"({"matcher":"","hooks":[{"type":"command","command":"drov hook","timeout":5}]})";

// A JSON file's text in compact form, to compare structure and values.
std::string Compact(const std::string& text) {
  return common::ToJson(common::ParseStrictJson(text).Value(), common::JsonStyle::Compact());
}

class HookInstallerTest : public ::testing::Test {
 protected:
  InstallReport Run(std::vector<InstallOperation> operations, bool dry_run = false) {
    return HookInstaller().Install(InstallPlan{std::move(operations)}, "test", dry_run, {});
  }
  InstallEntry RunOne(InstallOperation operation, bool dry_run = false) {
    InstallReport report = Run({std::move(operation)}, dry_run);
    EXPECT_EQ(report.entries.size(), 1u);
    return report.entries.empty() ? InstallEntry{} : report.entries.front();
  }
  // A text file holding `before`, one operation on it, its status and text.
  struct TextCase {
    std::string name;
    std::string before;
    InstallStatus status;
    std::string after;
  };
  template <typename MakeOperation>
  void ExpectTextEdits(const std::string& file, const std::vector<TextCase>& cases, MakeOperation&& make) {
    for (const TextCase& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string path = Write(file, c.before);
      EXPECT_EQ(RunOne(make(path)).status, c.status);
      EXPECT_EQ(ReadFile(path), c.after);
    }
  }

  std::string Path(const std::string& relative) const { return (dir_.path() / relative).string(); }
  std::string Write(const std::string& relative, const std::string& content) const {
    return dir_.Write(relative, content).string();
  }

  // A plan with one operation of every kind that edits a file.
  std::vector<InstallOperation> FullPlan() const {
    return {
        InstallOperation::PatchJsonHook{Path(".claude/settings.json"), "PreToolUse", kClaudeHook},
        InstallOperation::WriteFile{Path(".claude/skills/drov/SKILL.md"), "# Skill\n"},
        InstallOperation::PatchJsonObject{Path(".claude/settings.json"), "mcpServers", "drov",
                                          R"({"type":"stdio","command":"drov","args":["serve"]})"},
        InstallOperation::InjectFencedBlock{Path(".claude/CLAUDE.md"), "drov", "\n## Drov\n\nUse it.\n", true},
        InstallOperation::EnsureCodexHooksFeature{Path(".codex/config.toml")},
        InstallOperation::EnsureCodexWritableRoot{Path(".codex/config.toml"), "/home/u/.drov"},
        InstallOperation::PatchTomlSection{Path(".codex/config.toml"), "mcp_servers.drov",
                                           "command = \"/bin/drov\"\nargs = [\"serve\"]"},
        InstallOperation::InjectLine{Path(".codex/AGENTS.md"), "@DROV.md", true},
        InstallOperation::PatchJsonArrayValue{Path(".pi/agent/settings.json"), "packages", "npm:pkg"},
    };
  }

  TempDir dir_;
};

TEST_F(HookInstallerTest, PlansWithoutFileWork) {
  EXPECT_TRUE(Run({}).entries.empty());
  EXPECT_EQ(Run({}).harness_key, "test");
  EXPECT_EQ(RunOne(InstallOperation::NotSupported{"Configure it by hand"}),
            (InstallEntry{"Install", InstallStatus::kSkipped, "Configure it by hand"}));
  EXPECT_EQ(RunOne(InstallOperation{}),
            (InstallEntry{"Unknown operation", InstallStatus::kError, "Unrecognised operation type"}));
}

TEST_F(HookInstallerTest, FreshInstallWritesEveryPieceThenRerunChangesNothing) {
  const InstallReport first = Run(FullPlan());
  ASSERT_EQ(first.entries.size(), 9u);
  for (const InstallEntry& entry : first.entries) {
    EXPECT_EQ(entry.status, InstallStatus::kInstalled) << entry.description << ": " << entry.detail.value_or("");
  }
  EXPECT_EQ(first.entries[0].description, "Hook in " + Path(".claude/settings.json"));
  EXPECT_EQ(first.entries[2].description, "mcpServers.drov in " + Path(".claude/settings.json"));
  EXPECT_EQ(first.entries[3].description, "CLAUDE.md block [drov] in " + Path(".claude/CLAUDE.md"));
  EXPECT_EQ(first.entries[4].description, "Config features.hooks in " + Path(".codex/config.toml"));
  EXPECT_EQ(first.entries[5].description, "Config sandbox writable root in " + Path(".codex/config.toml"));
  EXPECT_EQ(first.entries[6].description, "Config section [mcp_servers.drov] in " + Path(".codex/config.toml"));
  EXPECT_EQ(first.entries[8].description, "packages[] in " + Path(".pi/agent/settings.json"));

  EXPECT_EQ(ReadFile(Path(".claude/settings.json")),
            "{\n"
            "  \"hooks\": {\n"
            "    \"PreToolUse\": [\n"
            "      {\n"
            "        \"matcher\": \"\",\n"
            "        \"hooks\": [\n"
            "          {\n"
            "            \"type\": \"command\",\n"
            "            \"command\": \"drov hook\",\n"
            "            \"timeout\": 5\n"
            "          }\n"
            "        ]\n"
            "      }\n"
            "    ]\n"
            "  },\n"
            "  \"mcpServers\": {\n"
            "    \"drov\": {\n"
            "      \"type\": \"stdio\",\n"
            "      \"command\": \"drov\",\n"
            "      \"args\": [\n"
            "        \"serve\"\n"
            "      ]\n"
            "    }\n"
            "  }\n"
            "}");
  EXPECT_EQ(ReadFile(Path(".claude/CLAUDE.md")), "<!-- drov -->\n## Drov\n\nUse it.\n<!-- /drov -->\n");
  EXPECT_EQ(ReadFile(Path(".codex/config.toml")),
            "[features]\nhooks = true\n\n[sandbox_workspace_write]\nwritable_roots = [\n  \"/home/u/.drov\"\n]\n"
            "\n[mcp_servers.drov]\ncommand = \"/bin/drov\"\nargs = [\"serve\"]\n");
  EXPECT_EQ(ReadFile(Path(".codex/AGENTS.md")), "@DROV.md\n");
  EXPECT_EQ(ReadFile(Path(".pi/agent/settings.json")), "{\n  \"packages\": [\n    \"npm:pkg\"\n  ]\n}");

  const auto before = Snapshot(dir_.path());
  for (const InstallEntry& entry : Run(FullPlan()).entries) {
    EXPECT_EQ(entry.status, InstallStatus::kAlreadyPresent) << entry.description;
  }
  EXPECT_EQ(Snapshot(dir_.path()), before);
}

TEST_F(HookInstallerTest, DryRunReportsARealRunAndCreatesNothing) {
  Write(".codex/config.toml", "[features]\nhooks = true\n");
  const auto before = Snapshot(dir_.path());
  const InstallReport dry = Run(FullPlan(), /*dry_run=*/true);
  EXPECT_EQ(Snapshot(dir_.path()), before);
  const InstallReport real = Run(FullPlan());
  ASSERT_EQ(dry.entries.size(), real.entries.size());
  for (size_t i = 0; i < dry.entries.size(); ++i) {
    SCOPED_TRACE(real.entries[i].description);
    EXPECT_EQ(dry.entries[i].status, real.entries[i].status);
    EXPECT_EQ(dry.entries[i].detail, real.entries[i].detail);
    // A dry run says what it would do; what is already there reads the same.
    EXPECT_EQ(dry.entries[i].description, real.entries[i].status == InstallStatus::kInstalled
                                              ? "would install " + real.entries[i].description
                                              : real.entries[i].description);
  }
  EXPECT_EQ(real.entries[4].status, InstallStatus::kAlreadyPresent);
}

TEST_F(HookInstallerTest, HookEntries) {
  const std::string other =
      R"({"matcher":"","hooks":[{"type":"command","command":"/usr/bin/guard check","timeout":5}]})";
  const std::string stale_drov =
      R"({"matcher":"","hooks":[{"type":"command","command":"'/old place/drov' hook --agent x","timeout":3}]})";
  const std::string drov_5_0 =
      R"({"matcher":"","hooks":[{"type":"command","command":"drov hook","timeout":5.0}]})";
  const std::string reordered =
      R"({"hooks":[{"timeout":5,"command":"drov hook","type":"command"}],"matcher":""})";
  struct Case {
    std::string name;
    std::vector<std::string> existing;  // elements of PreToolUse
    InstallStatus status;
    std::vector<std::string> after;  // compact elements afterwards (when installed)
  };
  const std::vector<Case> cases = {
      {"members in another order count as present", {reordered}, InstallStatus::kAlreadyPresent, {}},
      {"another program's entry with the same matcher stays", {other}, InstallStatus::kInstalled,
       {other, kClaudeHook}},
      {"Drov's earlier entry is replaced in place", {other, stale_drov, other}, InstallStatus::kInstalled,
       {other, kClaudeHook, other}},
      {"a 5.0 timeout is not the plan's entry", {drov_5_0}, InstallStatus::kInstalled, {kClaudeHook}},
      {"a null element is passed over", {"null"}, InstallStatus::kInstalled, {"null", kClaudeHook}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string elements;
    for (const std::string& e : c.existing) elements += (elements.empty() ? "" : ",") + e;
    const std::string path = Write("case.json", R"({"hooks":{"PreToolUse":[)" + elements + "]}}");
    const std::string before = ReadFile(path);
    const InstallEntry entry = RunOne(InstallOperation::PatchJsonHook{path, "PreToolUse", kClaudeHook});
    EXPECT_EQ(entry.status, c.status) << entry.detail.value_or("");
    if (c.status == InstallStatus::kAlreadyPresent) {
      EXPECT_EQ(ReadFile(path), before);
      continue;
    }
    std::string expected;
    for (const std::string& e : c.after) expected += (expected.empty() ? "" : ",") + e;
    EXPECT_EQ(Compact(ReadFile(path)), R"({"hooks":{"PreToolUse":[)" + expected + "]}}");
  }
}

TEST_F(HookInstallerTest, HookEventListsOfOtherShapes) {
  const std::string path = Write("s.json", R"({"hooks":{"PreToolUse":"x","Stop":[]}})");
  EXPECT_EQ(RunOne(InstallOperation::PatchJsonHook{path, "PreToolUse", kClaudeHook}).status,
            InstallStatus::kInstalled);
  EXPECT_EQ(ReadFile(path).find("\"x\""), std::string::npos);
  EXPECT_NE(ReadFile(path).find("\"Stop\":[]"), std::string::npos);

  const std::string bad = Write("bad.json", R"({"hooks":[1]})");
  const InstallEntry entry = RunOne(InstallOperation::PatchJsonHook{bad, "PreToolUse", kClaudeHook});
  EXPECT_EQ(entry.status, InstallStatus::kError);
  EXPECT_EQ(ReadFile(bad), R"({"hooks":[1]})");

  const std::string fresh = Path("fresh.json");
  EXPECT_EQ(RunOne(InstallOperation::PatchJsonHook{fresh, "PreToolUse", "null"}),
            (InstallEntry{"Hook in " + fresh, InstallStatus::kError, "Invalid hook JSON in install plan"}));
  const InstallEntry malformed = RunOne(InstallOperation::PatchJsonHook{fresh, "PreToolUse", "{"});
  EXPECT_EQ(malformed.status, InstallStatus::kError);
  EXPECT_FALSE(malformed.detail->starts_with("Invalid JSON")) << *malformed.detail;
  EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(HookInstallerTest, RewrittenJsonKeepsTheUsersTextAsWritten) {
  const std::string text =
      "{\r\n"
      "  \"zeta\": 1.50,\r\n"
      "  \"big\": 123456789012345678901234567890,\r\n"
      "  \"exp\": 1e3,\r\n"
      "  \"name\": \"Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80 <&>\",\r\n"
      "  \"mcpServers\": {\r\n"
      "    \"mine\": {}\r\n"
      "  }\r\n"
      "}";
  const std::string path = Write("settings.json", text);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(RunOne(InstallOperation::PatchJsonObject{path, "mcpServers", "drov", R"({"command":"drov"})"}).status,
            InstallStatus::kInstalled);
  const std::string expected =
      "{\r\n"
      "  \"zeta\": 1.50,\r\n"
      "  \"big\": 123456789012345678901234567890,\r\n"
      "  \"exp\": 1e3,\r\n"
      "  \"name\": \"Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80 <&>\",\r\n"
      "  \"mcpServers\": {\r\n"
      "    \"mine\": {},\r\n"
      "    \"drov\": {\r\n"
      "      \"command\": \"drov\"\r\n"
      "    }\r\n"
      "  }\r\n"
      "}";
  EXPECT_EQ(ReadFile(path), expected);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(HookInstallerTest, PatchJsonObject) {
  const std::string value = R"({"type":"stdio","command":"drov"})";
  struct Case {
    std::string name;
    std::string before;
    InstallStatus status;
    std::string after;  // compact
  };
  const std::vector<Case> cases = {
      {"string replaced by an object", R"({"mcpServers":"x"})", InstallStatus::kInstalled,
       R"({"mcpServers":{"drov":{"type":"stdio","command":"drov"}}})"},
      {"differing member replaced in place", R"({"mcpServers":{"a":1,"drov":{"old":true},"b":2}})",
       InstallStatus::kInstalled, R"({"mcpServers":{"a":1,"drov":{"type":"stdio","command":"drov"},"b":2}})"},
      {"equal member in another order", R"({"mcpServers":{"drov":{"command":"drov","type":"stdio"}}})",
       InstallStatus::kAlreadyPresent, R"({"mcpServers":{"drov":{"command":"drov","type":"stdio"}}})"},
      {"null document", "null", InstallStatus::kInstalled,
       R"({"mcpServers":{"drov":{"type":"stdio","command":"drov"}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("o.json", c.before);
    EXPECT_EQ(RunOne(InstallOperation::PatchJsonObject{path, "mcpServers", "drov", value}).status, c.status);
    EXPECT_EQ(Compact(ReadFile(path)), c.after);
  }
  EXPECT_EQ(RunOne(InstallOperation::PatchJsonObject{Path("n.json"), "mcpServers", "drov", "null"}).detail,
            "Invalid object JSON in install plan");
}

TEST_F(HookInstallerTest, PatchJsonArrayValue) {
  const std::string path = Write("pi.json", R"({"packages":["a",1,"x"]})");
  EXPECT_EQ(RunOne(InstallOperation::PatchJsonArrayValue{path, "packages", "a"}).status,
            InstallStatus::kAlreadyPresent);
  // The number comes before the match.
  EXPECT_EQ(RunOne(InstallOperation::PatchJsonArrayValue{path, "packages", "x"}).status, InstallStatus::kError);
  EXPECT_EQ(ReadFile(path), R"({"packages":["a",1,"x"]})");

  const std::string object = Write("obj.json", R"({"packages":{}})");
  EXPECT_EQ(RunOne(InstallOperation::PatchJsonArrayValue{object, "packages", "a"}).detail,
            "'packages' exists but is not an array");

  // Pi's object form names a package by its "source", and stays as written.
  const std::string objects =
      Write("objects.json", R"({"packages":[{"source":"npm:a","extensions":[]},{"skills":[]}]})");
  EXPECT_EQ(RunOne(InstallOperation::PatchJsonArrayValue{objects, "packages", "npm:a"}).status,
            InstallStatus::kAlreadyPresent);
  EXPECT_EQ(RunOne(InstallOperation::PatchJsonArrayValue{objects, "packages", "/d/pi-drov"}).status,
            InstallStatus::kInstalled);
  EXPECT_EQ(ReadFile(objects), R"({"packages":[{"source":"npm:a","extensions":[]},{"skills":[]},"/d/pi-drov"]})");

  const std::string with_null = Write("null.json", R"({"packages":[null],"other":null})");
  EXPECT_EQ(RunOne(InstallOperation::PatchJsonArrayValue{with_null, "other", "a"}).status,
            InstallStatus::kInstalled);
  EXPECT_EQ(RunOne(InstallOperation::PatchJsonArrayValue{with_null, "packages", "a"}).status,
            InstallStatus::kInstalled);
  EXPECT_EQ(Compact(ReadFile(with_null)), R"({"packages":[null,"a"],"other":["a"]})");
}

TEST_F(HookInstallerTest, InjectLine) {
  const std::vector<TextCase> cases = {
      {"unterminated last line", "word", InstallStatus::kInstalled, "word\n@DROV.md\n"},
      {"terminated last line leaves one empty line", "word\n", InstallStatus::kInstalled, "word\n\n@DROV.md\n"},
      {"CR LF file keeps CR LF", "word\r\n", InstallStatus::kInstalled, "word\r\n\r\n@DROV.md\r\n"},
      {"present with spaces", "a\n   @DROV.md  \r\nb", InstallStatus::kAlreadyPresent, "a\n   @DROV.md  \r\nb"},
      {"a longer line is not the line", "@DROV.md.bak\n", InstallStatus::kInstalled,
       "@DROV.md.bak\n\n@DROV.md\n"},
  };
  ExpectTextEdits("AGENTS.md", cases,
                  [](const std::string& path) { return InstallOperation::InjectLine{path, "@DROV.md", false}; });
  EXPECT_EQ(RunOne(InstallOperation::InjectLine{Path("none.md"), "x", false}).detail, "File not found");
  EXPECT_EQ(RunOne(InstallOperation::InjectLine{Path("none.md"), "x", false}).status, InstallStatus::kSkipped);
  for (bool dry_run : {true, false}) {
    const InstallEntry entry = RunOne(InstallOperation::InjectLine{Path("nofolder/AGENTS.md"), "x", true}, dry_run);
    EXPECT_EQ(entry.status, InstallStatus::kError);
  }
  EXPECT_FALSE(fs::exists(Path("nofolder")));
}

TEST_F(HookInstallerTest, InjectFencedBlock) {
  const std::string block = "<!-- drov -->\nNew text\n<!-- /drov -->";
  const std::vector<TextCase> cases = {
      // The user's text stays as written: one line break follows it.
      {"user text kept, block appended after one line break", "# Mine\n\n\n", InstallStatus::kInstalled,
       "# Mine\n\n\n\n" + block + "\n"},
      {"no final line break", "# Mine", InstallStatus::kInstalled, "# Mine\n" + block + "\n"},
      {"blank file", " \n", InstallStatus::kInstalled, block + "\n"},
      {"differing block replaced in place, leading space of the file goes",
       "\n\n# Mine\n<!-- drov -->\nOld\n<!-- /drov -->\nAfter\n", InstallStatus::kInstalled,
       "# Mine\n" + block + "\nAfter\n"},
      {"same block", "# Mine\n" + block + "\n\n", InstallStatus::kAlreadyPresent, "# Mine\n" + block + "\n\n"},
      {"missing end marker: a new block is appended, the old start stays",
       "<!-- drov -->\nOld\n", InstallStatus::kInstalled, "<!-- drov -->\nOld\n\n" + block + "\n"},
      // An orphan start marker must not pull the user's text into the block.
      {"orphan start before a real block", "<!-- drov -->\nMy notes\n<!-- drov -->\nOld\n<!-- /drov -->\n",
       InstallStatus::kInstalled, "<!-- drov -->\nMy notes\n" + block + "\n"},
      {"end marker before the start counts as missing", "<!-- /drov -->\nx\n<!-- drov -->\n",
       InstallStatus::kInstalled, "<!-- /drov -->\nx\n<!-- drov -->\n\n" + block + "\n"},
  };
  ExpectTextEdits("CLAUDE.md", cases, [](const std::string& path) {
    return InstallOperation::InjectFencedBlock{path, "drov", "  New text \n", false};
  });
  EXPECT_EQ(RunOne(InstallOperation::InjectFencedBlock{Path("sub/none.md"), "drov", "x", false}),
            (InstallEntry{"none.md block [drov] in " + Path("sub/none.md"), InstallStatus::kSkipped,
                          "File not found"}));
}

TEST_F(HookInstallerTest, WriteFile) {
  const std::string path = Write("DROV.md", "\xEF\xBB\xBFSame");
  EXPECT_EQ(RunOne(InstallOperation::WriteFile{path, "Same"}).status, InstallStatus::kAlreadyPresent);
  EXPECT_EQ(RunOne(InstallOperation::WriteFile{path, "Other"}).status, InstallStatus::kInstalled);
  EXPECT_EQ(ReadFile(path), "Other");
}

TEST_F(HookInstallerTest, TomlThatCannotBeEditedSafelyIsLeftAlone) {
  struct Case {
    std::string name;
    std::string before;
    std::string detail_prefix;
  };
  const std::vector<Case> cases = {
      {"invalid before", "[features\nhooks = true\n", "Invalid TOML: "},
      // Dotted keys define [features] without a header the line edit can see.
      {"edit would break it", "features.web = true\n", "edit would leave invalid TOML: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("config.toml", c.before);
    const InstallEntry entry = RunOne(InstallOperation::EnsureCodexHooksFeature{path});
    EXPECT_EQ(entry.status, InstallStatus::kError);
    ASSERT_TRUE(entry.detail.has_value());
    EXPECT_TRUE(entry.detail->starts_with(c.detail_prefix)) << *entry.detail;
    EXPECT_NE(entry.detail->find("line "), std::string::npos) << *entry.detail;
    EXPECT_EQ(ReadFile(path), c.before);
  }
}

// A line that looks like the setting but is not what TOML reads is no
// "already present": the check is made on the parsed file.
TEST_F(HookInstallerTest, TomlIsCheckedAsParsedNotAsLines) {
  const std::string before = "[sandbox_workspace_write]\nwritable_roots = [\n  { path = \"/home/u/.drov\" },\n]\n";
  const std::string path = Write("config.toml", before);
  const InstallEntry entry = RunOne(InstallOperation::EnsureCodexWritableRoot{path, "/home/u/.drov"});
  EXPECT_EQ(entry.status, InstallStatus::kError);
  ASSERT_TRUE(entry.detail.has_value());
  EXPECT_TRUE(entry.detail->starts_with("the edited lines do not hold the setting")) << *entry.detail;
  EXPECT_EQ(ReadFile(path), before);

  const std::string commented = "[sandbox_workspace_write]\nwritable_roots = [\"/a\"] # see [docs]\n";
  const std::string edited = Write("edited.toml", commented);
  EXPECT_EQ(RunOne(InstallOperation::EnsureCodexWritableRoot{edited, "/home/u/.drov"}).status,
            InstallStatus::kInstalled);
  EXPECT_EQ(ReadFile(edited),
            "[sandbox_workspace_write]\nwritable_roots = [\"/a\", \"/home/u/.drov\"] # see [docs]\n");
}

TEST_F(HookInstallerTest, BadFilesGiveOneErrorEachAndThePlanGoesOn) {
  Write("comments/settings.json", "{\n  // mine\n  \"a\": 1\n}");
  Write("trailing/settings.json", "{\"a\": 1,}");
  Write("blank/settings.json", "  \n");
  Write("deep/settings.json", "{\"a\":" + std::string(64, '[') + std::string(64, ']') + "}");
  Write("duplicate/settings.json", "{\"a\": 1, \"a\": 2}");
  Write("array/settings.json", "[]");
  Write("readonly/settings.json", "{}");
  fs::permissions(Path("readonly/settings.json"), fs::perms::owner_read);
  Write("lockeddir/settings.json", "{}");
  fs::permissions(Path("lockeddir"), fs::perms::owner_read | fs::perms::owner_exec);
  Write("target.json", "{}");
  fs::create_directories(Path("link"));
  fs::create_symlink(Path("target.json"), Path("link/settings.json"));
  fs::create_directories(Path("folder/settings.json"));
  fs::create_directories(Path("fifo"));
  ASSERT_EQ(::mkfifo(Path("fifo/settings.json").c_str(), 0600), 0);

  const std::vector<std::pair<std::string, std::string>> bad = {
      {"comments", "Invalid JSON: "}, {"trailing", "Invalid JSON: "},  {"blank", "Invalid JSON: "},
      {"deep", "Invalid JSON: "},     {"duplicate", "Invalid JSON: "}, {"array", Path("array/settings.json")},
      {"readonly", Path("readonly")}, {"lockeddir", Path("lockeddir")}, {"link", Path("link/settings.json")},
      {"folder", Path("folder")},     {"fifo", Path("fifo")},
  };
  std::vector<InstallOperation> plan;
  for (const auto& [folder, detail] : bad) {
    plan.push_back(InstallOperation::PatchJsonHook{Path(folder + "/settings.json"), "PreToolUse", kClaudeHook});
  }
  plan.push_back(InstallOperation::PatchJsonHook{Path("good/settings.json"), "PreToolUse", kClaudeHook});

  const auto before = Snapshot(dir_.path());
  for (bool dry_run : {true, false}) {
    SCOPED_TRACE(dry_run ? "dry run" : "real run");
    const InstallReport report = Run(plan, dry_run);
    ASSERT_EQ(report.entries.size(), bad.size() + 1);
    for (size_t i = 0; i < bad.size(); ++i) {
      SCOPED_TRACE(bad[i].first);
      EXPECT_EQ(report.entries[i].status, InstallStatus::kError);
      ASSERT_TRUE(report.entries[i].detail.has_value());
      EXPECT_TRUE(report.entries[i].detail->starts_with(bad[i].second)) << *report.entries[i].detail;
    }
    EXPECT_EQ(report.entries.back().status, InstallStatus::kInstalled);
  }
  auto after = Snapshot(dir_.path());
  after.erase("good");
  after.erase("good/settings.json");
  EXPECT_EQ(after, before);
  fs::permissions(Path("lockeddir"), fs::perms::owner_all);
}

TEST_F(HookInstallerTest, CancellationEndsTheRun) {
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(HookInstaller().Install(InstallPlan{FullPlan()}, "test", false, stop.get_token()),
               common::OperationCanceledError);
  EXPECT_TRUE(Snapshot(dir_.path()).empty());
}

}  // namespace
}  // namespace drov::infrastructure::hooks

/*
 * Checks HookUninstaller against real files in a temporary folder: a test lays out files as a user
 * might have them, often runs HookInstaller over them, then passes a list of uninstall operations
 * and compares both the report and the bytes on disk. Report entries come back in the order of the
 * plan, so many checks pair the two by index. Two modes are covered, with and without an
 * InstallLedger shared by installer and uninstaller; with it, a round trip must also remove files
 * the install created. Table-driven tests reuse one folder for all their cases, so a case
 * overwrites or clears what the one before left. The pure line-editing functions for TOML and
 * blank lines are called directly, without files.
 */
#include "infrastructure/hooks/hook_uninstaller.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/cancellation.h"
#include "infrastructure/hooks/config_file.h"
#include "infrastructure/hooks/hook_installer.h"
#include "infrastructure/hooks/hook_test_support.h"
#include "infrastructure/hooks/toml_config_edits.h"
#include "test_support.h"

namespace drov::infrastructure::hooks {
namespace {

namespace fs = std::filesystem;
using domain::hooks::InstallOperation;
using domain::hooks::UninstallEntry;
using domain::hooks::UninstallOperation;
using domain::hooks::UninstallPlan;
using domain::hooks::UninstallReport;
using domain::hooks::UninstallStatus;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempDir;

// The same text goes into the install and the uninstall operations, since removal looks for an
// entry like this one inside the event's array. Changing it here changes both sides together, but
// the variants in HookEntries repeat its values and must be changed by hand.
constexpr const char* kClaudeHook =
    R"({"matcher":"","hooks":[{"type":"command","command":"drov hook","timeout":5}]})";
// Differs from kClaudeHook in its command alone: same matcher, type and timeout. An uninstaller
// that matched on anything but the command would therefore remove it and fail the tests that
// expect it to stay.
constexpr const char* kOtherHook =
    R"({"matcher":"","hooks":[{"type":"command","command":"/usr/bin/guard check","timeout":5}]})";

std::vector<std::string> Lines(std::initializer_list<const char*> lines) { return {lines.begin(), lines.end()}; }

// Gives the tests a folder of their own, a matching pair of install and uninstall plans, and short
// ways to run the uninstaller without a ledger. Tests that need a ledger build HookInstaller and
// HookUninstaller themselves instead of calling Run.
class HookUninstallerTest : public ::testing::Test {
 protected:
  // Uses an uninstaller built without a ledger, so it knows nothing about which files an install
  // created. The last argument is an empty stop token, which can't request cancellation.
  UninstallReport Run(std::vector<UninstallOperation> operations, bool dry_run = false) {
    return HookUninstaller().Uninstall(UninstallPlan{std::move(operations)}, "test", dry_run, {});
  }
  UninstallEntry RunOne(UninstallOperation operation, bool dry_run = false) {
    UninstallReport report = Run({std::move(operation)}, dry_run);
    EXPECT_EQ(report.entries.size(), 1u);
    // The fallback entry keeps front() from being called on an empty vector, which would be
    // undefined behaviour; the check above has already marked the test as failed by then.
    return report.entries.empty() ? UninstallEntry{} : report.entries.front();
  }
  // Reports carry full paths in their descriptions and details, so expected texts are built with
  // this helper rather than written out.
  std::string Path(const std::string& relative) const { return (dir_.path() / relative).string(); }
  std::string Write(const std::string& relative, const std::string& content) const {
    return dir_.Write(relative, content).string();
  }

  // The install plan of every kind of piece, and the plan that undoes it.
  std::vector<InstallOperation> FullInstall() const {
    // Two files are patched twice, .claude/settings.json and .codex/config.toml, so the second
    // edit must work on the result of the first. WriteUserFiles creates neither .codex/hooks.json
    // nor .codex/DROV.md, so the install has to create them.
    return {
        InstallOperation::PatchJsonHook{Path(".claude/settings.json"), "PreToolUse", kClaudeHook},
        InstallOperation::WriteFile{Path(".claude/skills/drov/SKILL.md"), "# Skill\n"},
        InstallOperation::PatchJsonObject{Path(".claude/settings.json"), "mcpServers", "drov",
                                          R"({"type":"stdio","command":"drov","args":["serve"]})"},
        InstallOperation::InjectFencedBlock{Path(".claude/CLAUDE.md"), "drov", "## Drov\n\nUse it.\n", true},
        InstallOperation::PatchJsonHook{Path(".codex/hooks.json"), "PreToolUse", kClaudeHook},
        InstallOperation::EnsureCodexHooksFeature{Path(".codex/config.toml")},
        InstallOperation::PatchTomlSection{Path(".codex/config.toml"), "mcp_servers.drov",
                                           "command = \"/bin/drov\"\nargs = [\"serve\"]"},
        InstallOperation::WriteFile{Path(".codex/DROV.md"), "rules\n"},
        InstallOperation::InjectLine{Path(".codex/AGENTS.md"), "@DROV.md", true},
        InstallOperation::PatchJsonArrayValue{Path(".pi/agent/settings.json"), "packages", "npm:pkg"},
    };
  }
  std::vector<UninstallOperation> FullUninstall() const {
    // The order matters. SKILL.md goes before its folder, and the hook in .codex/hooks.json goes
    // before RemoveCodexHooksFeatureIfUnused, which reads that file and keeps the feature while a
    // hook remains. Tests also refer to these operations by position, counting from 0.
    return {
        UninstallOperation::RemoveJsonHook{Path(".claude/settings.json"), "PreToolUse", kClaudeHook},
        UninstallOperation::DeleteFile{Path(".claude/skills/drov/SKILL.md")},
        UninstallOperation::DeleteDirectory{Path(".claude/skills/drov")},
        UninstallOperation::RemoveJsonObject{Path(".claude/settings.json"), "mcpServers", "drov"},
        UninstallOperation::RemoveFencedBlock{Path(".claude/CLAUDE.md"), "drov"},
        UninstallOperation::RemoveJsonHook{Path(".codex/hooks.json"), "PreToolUse", kClaudeHook},
        UninstallOperation::RemoveTomlSection{Path(".codex/config.toml"), "mcp_servers.drov"},
        UninstallOperation::RemoveCodexHooksFeatureIfUnused{Path(".codex/config.toml"), Path(".codex/hooks.json")},
        UninstallOperation::DeleteFile{Path(".codex/DROV.md")},
        UninstallOperation::RemoveLine{Path(".codex/AGENTS.md"), "@DROV.md"},
        UninstallOperation::RemoveJsonArrayValue{Path(".pi/agent/settings.json"), "packages", "npm:pkg"},
    };
  }
  // The user's own files, each laid out its own way.
  void WriteUserFiles() const {
    // Mixes an indented layout with a compact "permissions" object and has no final line break, so
    // rewriting the whole file in one style would show up as a difference. The guard hook and the
    // "mine" server share their containers with Drov's entries, which keeps those containers from
    // becoming empty.
    Write(".claude/settings.json", std::string("{\n  \"permissions\": {\"allow\": [\"Bash(git status:*)\"]},\n"
                                               "  \"hooks\": {\n    \"PreToolUse\": [\n      ") +
                                       kOtherHook + "\n    ]\n  },\n  \"mcpServers\": {\"mine\": {}}\n}");
    // A sibling of Drov's skill folder, which shows that removing skills/drov leaves its
    // neighbours alone.
    Write(".claude/skills/mine/SKILL.md", "my skill\n");
    // The three blank lines inside the code fence would shrink if blank lines were tidied across
    // the whole file instead of just where the block was cut out.
    Write(".claude/CLAUDE.md", "# Mine\n\n```\na\n\n\n\nb\n```\n");
    // Comments, an inline comment and a second mcp_servers table would be lost or moved if the
    // file were parsed and written out afresh.
    Write(".codex/config.toml", "# my settings\nmodel = \"x\"  # keep\n\n[mcp_servers.mine]\ncommand = \"m\"\n");
    Write(".codex/AGENTS.md", "Be brief.\n");
    Write(".pi/agent/settings.json", "{\n  \"packages\": [\n    \"npm:other\"\n  ]\n}");
  }

  // The test framework builds a new fixture object for each test, so tests don't see each other's
  // files; loops inside one test do share this folder.
  TempDir dir_;
};

TEST_F(HookUninstallerTest, PlansWithoutFileWork) {
  EXPECT_TRUE(Run({}).entries.empty());
  // The text given to the operation becomes the description as it is, and the entry counts as
  // skipped, not as an error.
  EXPECT_EQ(RunOne(UninstallOperation::NotSupported{"Remove it by hand"}),
            (UninstallEntry{"Remove it by hand", UninstallStatus::kSkipped, std::nullopt}));
  // A default-constructed operation holds none of the known kinds. It yields an error entry
  // instead of an exception, so one bad operation need not hide the results of the others.
  EXPECT_EQ(RunOne(UninstallOperation{}),
            (UninstallEntry{"Unknown operation", UninstallStatus::kError, "Unrecognised operation type"}));
}

TEST_F(HookUninstallerTest, UndoesAnInstallAndLeavesTheUsersFilesAsTheyWere) {
  WriteUserFiles();
  const auto original = Snapshot(dir_.path());
  // Neither side gets a ledger here, so the uninstaller can't tell that .codex/hooks.json was
  // created by the install. That is why the file is expected to remain as "{}" below, while the
  // ledger test expects it to be gone.
  HookInstaller().Install({FullInstall()}, "test", false, {});

  const UninstallReport report = Run(FullUninstall());
  // A backup is named just in the first entry that edits a file: settings.json has one at index 0
  // but none at index 3, and config.toml has one at index 6 but none at 7. Deletions carry no
  // detail at all.
  const std::vector<std::pair<std::string, std::optional<std::string>>> expected = {
      {"Hook removed from " + Path(".claude/settings.json"), "backup: " + Path(".claude/settings.json.drov.bak")},
      {Path(".claude/skills/drov/SKILL.md") + " deleted", std::nullopt},
      {Path(".claude/skills/drov") + " deleted", std::nullopt},
      {"mcpServers.drov removed from " + Path(".claude/settings.json"), std::nullopt},
      {"Drov block removed from " + Path(".claude/CLAUDE.md"), "backup: " + Path(".claude/CLAUDE.md.drov.bak")},
      {"Hook removed from " + Path(".codex/hooks.json"), "backup: " + Path(".codex/hooks.json.drov.bak")},
      {"Config section [mcp_servers.drov] removed from " + Path(".codex/config.toml"),
       "backup: " + Path(".codex/config.toml.drov.bak")},
      {"Config features.hooks removed from " + Path(".codex/config.toml"), std::nullopt},
      {Path(".codex/DROV.md") + " deleted", std::nullopt},
      {"Line removed from " + Path(".codex/AGENTS.md"), "backup: " + Path(".codex/AGENTS.md.drov.bak")},
      {"npm:pkg removed from packages in " + Path(".pi/agent/settings.json"),
       "backup: " + Path(".pi/agent/settings.json.drov.bak")},
  };
  // Stops the test on a size mismatch, because the loop below indexes both lists with the same i.
  ASSERT_EQ(report.entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(report.entries[i], (UninstallEntry{expected[i].first, UninstallStatus::kRemoved, expected[i].second}));
  }

  // Every file of the user's is back byte for byte; what is new is a backup,
  // or a file Drov created that now holds none of its entries.
  auto after = Snapshot(dir_.path());
  // Looking up a missing path with operator[] adds it with empty content. A lost file thus fails
  // this comparison unless it was empty before, and the added key would also break the snapshot
  // comparison at the end.
  for (const auto& [path, content] : original) {
    EXPECT_EQ(after[path], content) << path;
  }
  EXPECT_EQ(after.count(".claude/skills/drov"), 0u);
  EXPECT_EQ(after.count(".codex/DROV.md"), 0u);
  EXPECT_EQ(after[".codex/hooks.json"], "{}");
  // Without a ledger the backup is a copy of the file as the uninstall found it, so it still
  // contains Drov's hook. With a ledger the next test expects the content from before the install
  // instead.
  EXPECT_NE(after[".claude/settings.json.drov.bak"].find("drov hook"), std::string::npos);

  // A second run finds nothing and changes nothing.
  for (const UninstallEntry& entry : Run(FullUninstall()).entries) {
    EXPECT_EQ(entry.status, UninstallStatus::kNotPresent) << entry.description;
  }
  EXPECT_EQ(Snapshot(dir_.path()), after);
}

// Compares the whole tree before the install with the tree after the uninstall, for user files in
// many layouts. The install has to record enough in the ledger for the uninstall to undo details
// such as a missing final line break, an empty container or a created folder.
TEST_F(HookUninstallerTest, WithTheLedgerARoundTripLeavesTheTreeAsBeforeInit) {
  // prepare runs after the folder has been emptied and writes the state the user had before the
  // install. The lambdas capture this, so they must not outlive the test body.
  struct Case {
    std::string name;
    std::function<void()> prepare;
  };
  const std::vector<Case> cases = {
      {"nothing there before", [] {}},
      {"the user's files, with and without a final line break",
       [this] {
         WriteUserFiles();
         // WriteUserFiles leaves this file without a final line break; adding one here covers the
         // other variant, while the Pi settings in the same case still end without one.
         Write(".claude/settings.json", ReadFile(Path(".claude/settings.json")) + "\n");
         Write(".codex/hooks.json", "{}\r\n");  // there before, so kept although empty
         // The install has to separate its block from a last line that has no line break, and the
         // uninstall must take that separator away again.
         Write(".claude/CLAUDE.md", "# Mine\n\nno final line break");
       }},
      {"instructions ending in blank lines",
       [this] {
         WriteUserFiles();
         // Two blank lines at the end belong to the user, so trimming after the block is removed
         // must not eat them. Without the ledger, tidying at the cut would be free to do so.
         Write(".claude/CLAUDE.md", "# Mine\n\n\n");
       }},
      {"members the user left empty, which init fills",
       [this] {
         WriteUserFiles();
         // Normally removing the last entry also removes "hooks" or "mcpServers", as the cases in
         // HookEntries and JsonObjectsAndArrayValues show. Here both were empty before the
         // install, so they must come back as empty objects.
         Write(".claude/settings.json", R"({"hooks":{},"mcpServers":{},"model":"x"})");
         // The same rule one level deeper: the empty "PreToolUse" array must survive, and so must
         // the "hooks" object around it.
         Write(".codex/hooks.json", "{\n  \"hooks\": {\n    \"PreToolUse\": []\n  }\n}\n");
         Write(".pi/agent/settings.json", "{\n    \"packages\": []\n}");
       }},
      {"byte-order marks, CR LF and tabs",
       [this] {
         WriteUserFiles();
         // The accented letter is a C++ escape, so the file holds the letter itself and not a JSON
         // escape. A writer that escaped it, dropped the byte-order mark or changed tabs and CR LF
         // would fail the comparison.
         Write(".claude/settings.json", "\xEF\xBB\xBF{\r\n\t\"model\": \"x\",\r\n\t\"env\": {\"A\": \"\u00e9\"}\r\n}\r\n");
         Write(".claude/CLAUDE.md", "\xEF\xBB\xBF# Mine\r\n");
         Write(".codex/config.toml", "\xEF\xBB\xBFmodel = \"o3\"\n");
         // The literal is split because a hexadecimal escape takes in as many hex digits as
         // follow. Joined up, "\xBF" would swallow the "Be" of "Be brief." and no longer fit in a
         // char.
         Write(".codex/AGENTS.md", "\xEF\xBB\xBF" "Be brief.\n");
       }},
      {"compact one-line files and one-line entries of the user's",
       [this] {
         WriteUserFiles();
         Write(".claude/settings.json",
               std::string(R"({"numStartups":3,"hooks":{"PreToolUse":[)") + kOtherHook + R"(]},"mcpServers":{}})");
         // A string and an object side by side on one line: adding and removing "npm:pkg" must
         // leave the spacing inside both as it was.
         Write(".pi/agent/settings.json", R"({"packages": ["npm:a", {"source": "npm:b", "extensions": []}]})");
       }},
      {"Pi's object form, on lines of their own",
       [this] {
         WriteUserFiles();
         Write(".pi/agent/settings.json",
               "{\n  \"packages\": [\n    {\n      \"source\": \"npm:b\",\n      \"extensions\": []\n    }\n  ]\n}\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases share dir_, so it is emptied first. remove_all deletes the folder itself as well,
    // hence the call that creates it again.
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    c.prepare();
    const auto original = Snapshot(dir_.path());
    // The ledger lives in a folder of its own, so it doesn't appear in the snapshots, and a new
    // one for each case keeps records from one case out of the next.
    TempDir data;
    // The ledger takes a callable that returns its path, and this one refers to data by reference.
    // data has to be declared first so that it is destroyed after the ledger.
    const InstallLedger ledger([&] { return (data.path() / "installed-files.json").string(); });
    // Installer and uninstaller get the same ledger; what the first records is what lets the
    // second restore the tree.
    HookInstaller(&ledger).Install({FullInstall()}, "test", false, {});
    const UninstallReport report =
        HookUninstaller(&ledger).Uninstall(UninstallPlan{FullUninstall()}, "test", false, {});
    // Errors are reported here by description and detail, since a failed tree comparison further
    // down would not say which operation went wrong.
    for (const UninstallEntry& entry : report.entries) {
      EXPECT_NE(entry.status, UninstallStatus::kError) << entry.description << ": " << entry.detail.value_or("");
    }
    auto after = Snapshot(dir_.path());
    // Each backup holds what the user had before init, not what init left.
    for (const auto& [path, content] : after) {
      if (!path.ends_with(".drov.bak")) continue;
      // Cuts the suffix off to find the file the backup belongs to: ".codex/AGENTS.md.drov.bak"
      // has 25 characters, less 9 for the suffix, which leaves ".codex/AGENTS.md".
      const std::string file = path.substr(0, path.size() - std::string_view(".drov.bak").size());
      // Files that the install created must have no backup, as there was nothing of the user's to
      // save. The assertion also guards at() below, which throws for an unknown key.
      ASSERT_TRUE(original.count(file)) << path;
      EXPECT_EQ(content, original.at(file)) << path;
    }
    // Backups are meant to outlast the uninstall, so they are taken out before the trees are
    // compared.
    std::erase_if(after, [](const auto& entry) { return entry.first.ends_with(".drov.bak"); });
    // Comparing whole maps finds files left behind as well as files lost or changed.
    EXPECT_EQ(after, original);
    // Nothing was left to forget: every record went with its file or folder.
    EXPECT_TRUE(ReadFile(data.path() / "installed-files.json").starts_with("{\n  \"folders\": [],\n  \"files\": []"));
  }
}

// The ledger knows that the install created .mcp.json, but that alone must not be enough to delete
// it: once the user's own server is in there, Drov's member goes and the file and its folder stay.
TEST_F(HookUninstallerTest, AFileInitCreatedStaysWhileItHoldsAnythingElse) {
  TempDir data;
  const InstallLedger ledger([&] { return (data.path() / "installed-files.json").string(); });
  const std::string mcp = Path("p/.mcp.json");
  // Neither the folder p nor the file exists yet, so this install creates both.
  HookInstaller(&ledger).Install(
      {{InstallOperation::PatchJsonObject{mcp, "mcpServers", "drov", R"({"command":"drov"})"}}}, "test", false, {});
  // The user adds a server of their own after init.
  Write("p/.mcp.json", "{\n  \"mcpServers\": {\n    \"drov\": {\n      \"command\": \"drov\"\n    },\n"
                       "    \"mine\": {}\n  }\n}");
  // front() returns a reference into a report that lives just until the end of this statement. The
  // entry is copied for that reason; binding it to a reference would leave it dangling.
  const UninstallEntry removed =
      HookUninstaller(&ledger)
          .Uninstall(UninstallPlan{{UninstallOperation::RemoveJsonObject{mcp, "mcpServers", "drov"}}}, "test", false, {})
          .entries.front();
  EXPECT_EQ(removed.status, UninstallStatus::kRemoved);
  EXPECT_EQ(ReadFile(mcp), "{\n  \"mcpServers\": {\n    \"mine\": {}\n  }\n}");
  EXPECT_TRUE(fs::is_directory(Path("p")));
}

TEST_F(HookUninstallerTest, DryRunChangesNothingAndSaysWhatItWouldDo) {
  WriteUserFiles();
  HookInstaller().Install({FullInstall()}, "test", false, {});
  const auto installed = Snapshot(dir_.path());
  // The dry run has to come first, because the real run below removes the entries it should find.
  const UninstallReport dry = Run(FullUninstall(), /*dry_run=*/true);
  EXPECT_EQ(Snapshot(dir_.path()), installed);
  const UninstallReport real = Run(FullUninstall());
  ASSERT_EQ(dry.entries.size(), real.entries.size());
  // This is a position in FullUninstall, so it has to move when an operation is added or removed
  // before it. The real run has already removed the hook at index 5 when it gets here, and so it
  // removes the feature.
  constexpr size_t kCodexFeature = 7;  // the dry run still sees Drov's own Codex hook
  for (size_t i = 0; i < dry.entries.size(); ++i) {
    if (i == kCodexFeature) continue;
    SCOPED_TRACE(real.entries[i].description);
    EXPECT_EQ(dry.entries[i].status, real.entries[i].status);
    // Equal details mean that a dry run already names the backups a real run would make, and names
    // them at the same entries, for instance for settings.json at index 0 but not at index 3.
    EXPECT_EQ(dry.entries[i].detail, real.entries[i].detail);
    EXPECT_NE(dry.entries[i].description.find(" would be "), std::string::npos) << dry.entries[i].description;
  }
  EXPECT_EQ(dry.entries[0].description, "Hook would be removed from " + Path(".claude/settings.json"));
  EXPECT_EQ(dry.entries[1].description, Path(".claude/skills/drov/SKILL.md") + " would be deleted");
  EXPECT_EQ(dry.entries[kCodexFeature],
            (UninstallEntry{"Config features.hooks kept in " + Path(".codex/config.toml"), UninstallStatus::kSkipped,
                            "other Codex hooks remain"}));
  // Nothing there: no entry reads as a removal, in either kind of run.
  for (bool dry_run : {true, false}) {
    // The real run above has removed everything, so both kinds of run now meet a tree without
    // Drov's entries and must agree.
    for (const UninstallEntry& entry : Run(FullUninstall(), dry_run).entries) {
      EXPECT_EQ(entry.status, UninstallStatus::kNotPresent) << entry.description;
      // Two wordings are allowed: one where the missing thing ends the sentence, and one that also
      // names the file searched.
      EXPECT_TRUE(entry.description.ends_with(" not found") ||
                  entry.description.find(" not found in ") != std::string::npos)
          << entry.description;
    }
  }
}

TEST_F(HookUninstallerTest, BackupsAreMadeOnceAndNeverOverwriteAnything) {
  const std::string settings =
      Write("a/settings.json", std::string("{\"x\":1,\"hooks\":{\"PreToolUse\":[") + kOtherHook + "," +
                                   kClaudeHook + "]},\"mcpServers\":{\"drov\":{}}}");
  ::chmod(settings.c_str(), 0640);
  // Read before the run, while both Drov entries are still present. The backup must equal this
  // text, not the state between the first and second edit.
  const std::string original = ReadFile(settings);
  // An existing backup, and a planted link where another backup would go.
  Write("b/CLAUDE.md", "mine\n<!-- drov -->\nx\n<!-- /drov -->\n");
  Write("b/CLAUDE.md.drov.bak", "older backup");
  Write("c/AGENTS.md", "mine\n@DROV.md\n");
  Write("elsewhere.txt", "not Drov's");
  // Writing the backup through this link would overwrite elsewhere.txt, a file that has nothing to
  // do with the plan.
  fs::create_symlink(Path("elsewhere.txt"), Path("c/AGENTS.md.drov.bak"));
  Write("d/DROV.md", "@DROV.md\nmore\n");

  const UninstallReport report = Run({
      UninstallOperation::RemoveJsonHook{settings, "PreToolUse", kClaudeHook},
      UninstallOperation::RemoveJsonObject{settings, "mcpServers", "drov"},
      UninstallOperation::RemoveFencedBlock{Path("b/CLAUDE.md"), "drov"},
      UninstallOperation::RemoveLine{Path("c/AGENTS.md"), "@DROV.md"},
      UninstallOperation::RemoveLine{Path("d/DROV.md"), "@DROV.md"},
  });
  ASSERT_EQ(report.entries.size(), 5u);
  // The hook and the server are both removed from this file in one run. The first edit makes the
  // backup and reports it; the second finds it made already and has no detail.
  EXPECT_EQ(report.entries[0].detail, "backup: " + settings + ".drov.bak");
  EXPECT_EQ(report.entries[1].detail, std::nullopt);
  // The detail names the backup path even though that file existed beforehand and keeps its old
  // content. For such files the text tells where the backup is, not that this run wrote it.
  EXPECT_EQ(report.entries[2].detail, "backup: " + Path("b/CLAUDE.md.drov.bak"));
  EXPECT_EQ(report.entries[3].detail, "backup: " + Path("c/AGENTS.md.drov.bak"));
  EXPECT_EQ(report.entries[4].detail, std::nullopt);  // not a file that gets backups
  for (const auto& entry : report.entries) EXPECT_EQ(entry.status, UninstallStatus::kRemoved) << entry.description;

  EXPECT_EQ(ReadFile(settings + ".drov.bak"), original);
  struct stat info {};
  // Asserted rather than expected, because the mode checked next has no meaning when stat fails.
  ASSERT_EQ(::stat((settings + ".drov.bak").c_str(), &info), 0);
  // The mask leaves out the file type bits. The source was set to 0640; a backup made with default
  // rights under a usual umask of 022 would show 0644 and let others read the user's settings.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadFile(Path("b/CLAUDE.md.drov.bak")), "older backup");
  // The link must still be a link, which rules out replacing it with a regular backup file; the
  // next check rules out writing through it.
  EXPECT_TRUE(fs::is_symlink(Path("c/AGENTS.md.drov.bak")));
  EXPECT_EQ(ReadFile(Path("elsewhere.txt")), "not Drov's");
  EXPECT_EQ(fs::exists(Path("d/DROV.md.drov.bak")), false);
}

TEST_F(HookUninstallerTest, FilesDrovMayNotEditStayUntouched) {
  // Valid JSON that does hold Drov's hook, so the read-only and linked files fail because of what
  // they are and not because there was nothing to remove.
  const std::string with_hook = std::string("{\"hooks\":{\"PreToolUse\":[") + kClaudeHook + "]}}";
  // Comments aren't allowed in strict JSON. The file counts as an error although it holds no Drov
  // hook, because it can't be parsed to find that out.
  Write("comments/settings.json", "{\n  // mine\n  \"hooks\": {}\n}");
  Write("readonly/settings.json", with_hook);
  fs::permissions(Path("readonly/settings.json"), fs::perms::owner_read);
  Write("target.json", with_hook);
  fs::create_directories(Path("link"));
  // The plan names the link, not its target. The final snapshot shows that target.json wasn't
  // edited through it.
  fs::create_symlink(Path("target.json"), Path("link/settings.json"));
  Write("array/settings.json", "[]");
  // The header lacks its closing bracket, so the section can't be cut out by matching lines alone;
  // the whole file has to be refused.
  Write("badtoml/config.toml", "[mcp_servers.drov\ncommand = 1\n");

  // Folder name and the start of the expected detail. Where the detail starts with a path, the
  // rest of the message is left open, so its wording can change without breaking the test.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"comments", "Invalid JSON: "},
      {"readonly", Path("readonly")},
      {"link", Path("link/settings.json")},
      {"array", Path("array/settings.json")},
  };
  std::vector<UninstallOperation> plan;
  for (const auto& [folder, detail] : bad) {
    plan.push_back(UninstallOperation::RemoveJsonHook{Path(folder + "/settings.json"), "PreToolUse", kClaudeHook});
  }
  // Added after the others, so entries 0 to 3 line up with bad and the TOML result is the last
  // one.
  plan.push_back(UninstallOperation::RemoveTomlSection{Path("badtoml/config.toml"), "mcp_servers.drov"});

  const auto before = Snapshot(dir_.path());
  // A dry run must report the same errors as a real one, or it would promise removals that then
  // fail.
  for (bool dry_run : {true, false}) {
    SCOPED_TRACE(dry_run ? "dry run" : "real run");
    const UninstallReport report = Run(plan, dry_run);
    ASSERT_EQ(report.entries.size(), bad.size() + 1);
    for (size_t i = 0; i < bad.size(); ++i) {
      SCOPED_TRACE(bad[i].first);
      EXPECT_EQ(report.entries[i].status, UninstallStatus::kError);
      EXPECT_TRUE(report.entries[i].detail.value_or("").starts_with(bad[i].second)) << *report.entries[i].detail;
    }
    EXPECT_EQ(report.entries.back().status, UninstallStatus::kError);
    EXPECT_TRUE(report.entries.back().detail.value_or("").starts_with("Invalid TOML: "));
  }
  EXPECT_EQ(Snapshot(dir_.path()), before);
}

// Covers which hook entries count as Drov's. The command may name drov at another path, and member
// order and number format may differ, but the matcher has to be the same.
TEST_F(HookUninstallerTest, HookEntries) {
  const std::string reordered = R"({"hooks":[{"timeout":5,"command":"drov hook","type":"command"}],"matcher":""})";
  const std::string drov_5_0 = R"({"matcher":"","hooks":[{"type":"command","command":"drov hook","timeout":5.0}]})";
  // The quotes are part of the shell command, as the path contains a space; the program name has
  // to be found inside them for this entry to match.
  const std::string moved =
      R"({"matcher":"","hooks":[{"type":"command","command":"'/old place/drov' hook","timeout":5}]})";
  const std::string moved_other_matcher =
      R"({"matcher":"Bash","hooks":[{"type":"command","command":"/opt/drov hook","timeout":5}]})";
  // after is compared as compact JSON when something was removed, but as the exact file text when
  // nothing was.
  struct Case {
    std::string name;
    std::string before;
    UninstallStatus status;
    std::string after;
  };
  // Builds a compact document with the given elements in PreToolUse. extra goes after the closing
  // bracket of that array but still inside "hooks", so ",\"Stop\":[]" adds a second event there.
  auto file = [](const std::vector<std::string>& elements, const std::string& extra = "") {
    std::string out = "{\"hooks\":{\"PreToolUse\":[";
    for (size_t i = 0; i < elements.size(); ++i) out += (i ? "," : "") + elements[i];
    return out + "]" + extra + "}}";
  };
  const std::vector<Case> cases = {
      {"members in another order match", file({kOtherHook, reordered}), UninstallStatus::kRemoved,
       "{\"hooks\":{\"PreToolUse\":[" + std::string(kOtherHook) + "]}}"},
      {"the last entry takes the event and hooks with it", std::string("{\"a\":1,\"hooks\":{\"PreToolUse\":[") +
                                                             kClaudeHook + "]},\"z\":2}",
       UninstallStatus::kRemoved, "{\"a\":1,\"z\":2}"},
      {"other events stay", file({kClaudeHook}, ",\"Stop\":[]"), UninstallStatus::kRemoved,
       "{\"hooks\":{\"Stop\":[]}}"},
      // Drov's own entry under the same matcher goes even when written
      // differently: a moved install leaves exactly that behind.
      {"Drov's entry with a 5.0 timeout goes", file({kOtherHook, drov_5_0}), UninstallStatus::kRemoved,
       "{\"hooks\":{\"PreToolUse\":[" + std::string(kOtherHook) + "]}}"},
      {"another program's entry stays", file({kOtherHook}), UninstallStatus::kNotPresent, file({kOtherHook})},
      {"Drov's entry from a moved install goes", file({kOtherHook, moved}), UninstallStatus::kRemoved,
       "{\"hooks\":{\"PreToolUse\":[" + std::string(kOtherHook) + "]}}"},
      {"but only under the same matcher", file({moved_other_matcher}), UninstallStatus::kNotPresent,
       file({moved_other_matcher})},
      {"no hooks member", "{\"hooks\":null}", UninstallStatus::kNotPresent, "{\"hooks\":null}"},
      {"null document", "null", UninstallStatus::kNotPresent, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("settings.json", c.before);
    // Cases share one path, and a backup is not overwritten once it exists; removing it gives each
    // case the same start. remove returns false when there is none, which is fine for the first
    // case.
    fs::remove(path + ".drov.bak");
    EXPECT_EQ(RunOne(UninstallOperation::RemoveJsonHook{path, "PreToolUse", kClaudeHook}).status, c.status);
    const std::string text = ReadFile(path);
    // After a removal the text is parsed and written compactly, so this test checks content, not
    // layout. An unchanged file is compared as it stands, which also shows that it wasn't
    // reformatted.
    EXPECT_EQ(c.status == UninstallStatus::kRemoved
                  ? common::ToJson(common::ParseStrictJson(text).Value(), common::JsonStyle::Compact())
                  : text,
              c.after);
  }
  // "null" is valid JSON but not a hook entry. The detail blames the plan, which tells this apart
  // from a damaged settings file.
  EXPECT_EQ(RunOne(UninstallOperation::RemoveJsonHook{Path("settings.json"), "PreToolUse", "null"}).detail,
            "Invalid hook JSON in uninstall plan");
  EXPECT_EQ(RunOne(UninstallOperation::RemoveJsonHook{Path("missing.json"), "PreToolUse", kClaudeHook}).status,
            UninstallStatus::kNotPresent);
}

TEST_F(HookUninstallerTest, JsonObjectsAndArrayValues) {
  struct Case {
    std::string name;
    std::string before;
    // Holds its full path already, so it has to name the same file that the loop writes.
    UninstallOperation operation;
    UninstallStatus status;
    std::string after;  // compact
  };
  const std::string path = Path("settings.json");
  // An emptied object or array disappears with its last entry. Of two equal strings one is
  // removed, so [null, pkg, pkg] becomes [null, pkg]: null is passed over on the way to the match,
  // whereas a number in that place is an error and leaves the array as it was.
  const std::vector<Case> cases = {
      {"object member", R"({"mcpServers":{"a":1,"drov":{}},"b":2})",
       UninstallOperation::RemoveJsonObject{path, "mcpServers", "drov"}, UninstallStatus::kRemoved,
       R"({"mcpServers":{"a":1},"b":2})"},
      {"last member takes the object", R"({"mcpServers":{"drov":{}},"b":2})",
       UninstallOperation::RemoveJsonObject{path, "mcpServers", "drov"}, UninstallStatus::kRemoved, R"({"b":2})"},
      {"not an object", R"({"mcpServers":[1]})", UninstallOperation::RemoveJsonObject{path, "mcpServers", "drov"},
       UninstallStatus::kNotPresent, R"({"mcpServers":[1]})"},
      {"array value, once", R"({"packages":[null,"npm:pkg","npm:pkg"]})",
       UninstallOperation::RemoveJsonArrayValue{path, "packages", "npm:pkg"}, UninstallStatus::kRemoved,
       R"({"packages":[null,"npm:pkg"]})"},
      {"last value takes the array", R"({"packages":["npm:pkg"],"x":0})",
       UninstallOperation::RemoveJsonArrayValue{path, "packages", "npm:pkg"}, UninstallStatus::kRemoved,
       R"({"x":0})"},
      {"letter case counts", R"({"packages":["NPM:pkg"]})",
       UninstallOperation::RemoveJsonArrayValue{path, "packages", "npm:pkg"}, UninstallStatus::kNotPresent,
       R"({"packages":["NPM:pkg"]})"},
      {"a number before the match", R"({"packages":[1,"npm:pkg"]})",
       UninstallOperation::RemoveJsonArrayValue{path, "packages", "npm:pkg"}, UninstallStatus::kError,
       R"({"packages":[1,"npm:pkg"]})"},
      // Pi's object form names its package by "source".
      {"Pi's object form stays beside the match", R"({"packages":[{"source":"npm:x","extensions":[]},"npm:pkg"]})",
       UninstallOperation::RemoveJsonArrayValue{path, "packages", "npm:pkg"}, UninstallStatus::kRemoved,
       R"({"packages":[{"source":"npm:x","extensions":[]}]})"},
      {"the object form of the value itself goes", R"({"packages":["npm:x",{"source":"npm:pkg"}]})",
       UninstallOperation::RemoveJsonArrayValue{path, "packages", "npm:pkg"}, UninstallStatus::kRemoved,
       R"({"packages":["npm:x"]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("settings.json", c.before);
    EXPECT_EQ(RunOne(c.operation).status, c.status);
    // Even unchanged documents are parsed and written compactly here, so this shows that the
    // content is the same but not that the bytes are.
    EXPECT_EQ(common::ToJson(common::ParseStrictJson(ReadFile(path)).Value(), common::JsonStyle::Compact()), c.after);
  }
}

TEST_F(HookUninstallerTest, TomlSections) {
  struct Case {
    std::string name;
    std::vector<std::string> before;
    bool changed;
    std::vector<std::string> after;
  };
  // A table below the section, such as [mcp_servers.drov.env], goes with it, while
  // [mcp_servers.drovx] merely starts with the same letters and stays. The cut also takes the
  // blank line above it, and at the end of the file the blank lines that are left; those inside a
  // multi-line string are text and stay.
  const std::vector<Case> cases = {
      {"with its sub-table and the blank line above",
       Lines({"a = 1", "", "[mcp_servers.drov]", "command = \"d\"", "[mcp_servers.drov.env]", "X = \"1\"",
              "[other]", "b = 2"}),
       true, Lines({"a = 1", "[other]", "b = 2"})},
      {"a similar name stays", Lines({"[mcp_servers.drovx]", "a = 1"}), false, Lines({"[mcp_servers.drovx]", "a = 1"})},
      {"at the end, no blank lines left", Lines({"a = 1", "", "", "[mcp_servers.drov]", "c = 1", ""}), true,
       Lines({"a = 1"})},
      {"blank lines elsewhere stay", Lines({"a = \"\"\"", "", "", "\"\"\"", "[mcp_servers.drov]", "c = 1", "[x]"}),
       true, Lines({"a = \"\"\"", "", "", "\"\"\"", "[x]"})},
      {"header with a comment", Lines({"[mcp_servers.drov]  # mine", "c = 1"}), true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Works on a list of lines and returns the new list with a changed flag, so no file is needed.
    const TomlEdit edit = RemoveTomlSectionContent(c.before, "mcp_servers.drov");
    EXPECT_EQ(edit.changed, c.changed);
    EXPECT_EQ(edit.lines, c.after);
  }
  // A file that held only the section keeps one line break.
  const std::string path = Write("config.toml", "[mcp_servers.drov]\ncommand = \"d\"\n");
  // The section was the whole file. The result is a single line break rather than a deleted or
  // zero-byte file, in a run without a ledger.
  EXPECT_EQ(RunOne(UninstallOperation::RemoveTomlSection{path, "mcp_servers.drov"}).status, UninstallStatus::kRemoved);
  EXPECT_EQ(ReadFile(path), "\n");
}

TEST_F(HookUninstallerTest, CodexHooksFeature) {
  struct Case {
    std::string name;
    std::vector<std::string> before;
    bool changed;
    std::vector<std::string> after;
  };
  // The key is removed whatever its value, but just inside [features]: in the second case
  // "hooks=false # old" goes while "hooks = true" under [x] stays. The header goes once no keys
  // are left, and a comment that stood under it then stands under the line above.
  const std::vector<Case> cases = {
      {"another key keeps the header", Lines({"[features]", "hooks = true", "web = true"}), true,
       Lines({"[features]", "web = true"})},
      {"comments and blank lines stay, the header goes",
       Lines({"a = 1", "[features]", "# why", "hooks=false # old", "", "[x]", "hooks = true"}), true,
       Lines({"a = 1", "# why", "", "[x]", "hooks = true"})},
      {"with the blank line above it, and at the end of the file its blank lines",
       Lines({"a = 1", "", "[features]", "hooks = true", "", ""}), true, Lines({"a = 1"})},
      {"the old name too", Lines({"[features]", "codex_hooks = true", "hooks = true"}), true, Lines({})},
      {"a header with a comment is found", Lines({"[features]   # switches", "hooks = true", "x = 1"}), true,
       Lines({"[features]   # switches", "x = 1"})},
      {"longer keys and commented lines stay", Lines({"[features]", "hooks_extra = 1", "# hooks = true"}), false,
       Lines({"[features]", "hooks_extra = 1", "# hooks = true"})},
      {"no features table", Lines({"hooks = true"}), false, Lines({"hooks = true"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TomlEdit edit = RemoveCodexHooksFeature(c.before);
    EXPECT_EQ(edit.changed, c.changed);
    EXPECT_EQ(edit.lines, c.after);
  }

  // An empty hooks_file means that hooks.json doesn't exist, as opposed to existing with empty
  // content.
  struct FileCase {
    std::string name;
    std::optional<std::string> hooks_file;
    UninstallStatus status;
    std::optional<std::string> detail;
  };
  // An empty event array counts as no hooks, but one element is enough to keep the feature, even a
  // bare {}. If hooks.json can't be parsed the feature is kept and the entry is skipped, since a
  // hook might still depend on it.
  const std::vector<FileCase> files = {
      {"no hooks file", std::nullopt, UninstallStatus::kRemoved, "backup: " + Path("config.toml.drov.bak")},
      {"empty hooks", R"({"hooks":{"PreToolUse":[]}})", UninstallStatus::kRemoved,
       "backup: " + Path("config.toml.drov.bak")},
      {"other hooks remain", R"({"hooks":{"PreToolUse":[{}]}})", UninstallStatus::kSkipped,
       "other Codex hooks remain"},
      {"unreadable hooks", "{,}", UninstallStatus::kSkipped, "could not inspect hooks.json"},
  };
  for (const FileCase& c : files) {
    SCOPED_TRACE(c.name);
    // Both removals clear what the previous case left: the first makes "no hooks file" true, the
    // second gives each case a start without a backup.
    fs::remove(Path("hooks.json"));
    fs::remove(Path("config.toml.drov.bak"));
    if (c.hooks_file) Write("hooks.json", *c.hooks_file);
    Write("config.toml", "[features]\nhooks = true\n");
    // The middle part is wrapped in std::string because the conditional yields a plain char
    // pointer, and two of those can't be joined with +.
    EXPECT_EQ(RunOne(UninstallOperation::RemoveCodexHooksFeatureIfUnused{Path("config.toml"), Path("hooks.json")}),
              (UninstallEntry{"Config features.hooks " +
                                  std::string(c.status == UninstallStatus::kRemoved ? "removed from " : "kept in ") +
                                  Path("config.toml"),
                              c.status, c.detail}));
  }
}

TEST_F(HookUninstallerTest, FencedBlocks) {
  struct Case {
    std::string name;
    std::string before;
    UninstallStatus status;
    std::string after;
  };
  // In the first case two blank lines stand above the block and one below; cutting it out joins
  // them into three, which become one. In the orphan case the block starts at the last start
  // marker before the end marker, so the user's notes after the first marker are kept.
  const std::vector<Case> cases = {
      {"three blank lines left become one", "# Mine\n\n\n<!-- drov -->\nx\n<!-- /drov -->\n\nmore\n",
       UninstallStatus::kRemoved, "# Mine\n\nmore\n"},
      {"blank lines elsewhere stay", "```\na\n\n\nb\n```\n\n<!-- drov -->\nx\n<!-- /drov -->\n",
       UninstallStatus::kRemoved, "```\na\n\n\nb\n```\n"},
      {"an orphan start marker and the text after it stay",
       "<!-- drov -->\nmy notes\n\n<!-- drov -->\nx\n<!-- /drov -->\n", UninstallStatus::kRemoved,
       "<!-- drov -->\nmy notes\n"},
      {"no end marker", "<!-- drov -->\nmine\n", UninstallStatus::kNotPresent, "<!-- drov -->\nmine\n"},
      {"only the block leaves an empty file", "<!-- drov -->\nx\n<!-- /drov -->\n", UninstallStatus::kRemoved, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("CLAUDE.md", c.before);
    EXPECT_EQ(RunOne(UninstallOperation::RemoveFencedBlock{path, "drov"}).status, c.status);
    EXPECT_EQ(ReadFile(path), c.after);
    // Without a ledger an emptied file stays with zero bytes. RemoveLine behaves differently: the
    // next test expects a file with just white space left to be deleted.
    EXPECT_TRUE(fs::exists(path));
  }
}

TEST_F(HookUninstallerTest, Lines) {
  struct Case {
    std::string name;
    std::string before;
    UninstallStatus status;
    std::optional<std::string> after;  // none: the file is gone
  };
  // A line matches when it equals the text after the white space around it is ignored, so "
  // @DROV.md " goes but "@DROV.md.old" stays. In the second case the blank line before it would be
  // left at the end of the file, and it goes as well.
  const std::vector<Case> cases = {
      {"every copy goes, carriage returns stay", "a\r\n@DROV.md\r\nb\r\n  @DROV.md \n", UninstallStatus::kRemoved,
       "a\r\nb\r\n"},
      {"the blank line the install added goes too", "Be brief.\n\n@DROV.md\n", UninstallStatus::kRemoved,
       "Be brief.\n"},
      {"blank lines elsewhere stay", "a\n\n\nb\n@DROV.md\n", UninstallStatus::kRemoved, "a\n\n\nb\n"},
      {"only white space left deletes the file", "\n@DROV.md\n  \n", UninstallStatus::kRemoved, std::nullopt},
      {"a longer line stays", "@DROV.md.old\n", UninstallStatus::kNotPresent, "@DROV.md.old\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("notes.md", c.before);
    EXPECT_EQ(RunOne(UninstallOperation::RemoveLine{path, "@DROV.md"}).status, c.status);
    // Existence is checked by itself because the file is read only when it should still be there.
    EXPECT_EQ(fs::exists(path), c.after.has_value());
    if (c.after) {
      EXPECT_EQ(ReadFile(path), *c.after);
    }
  }
}

TEST_F(HookUninstallerTest, DeletionsNeverFollowLinks) {
  Write("theirs/SKILL.md", "someone else's");
  fs::create_directories(Path("skills"));
  // Stands where Drov's folder would be but leads to someone else's files. Deleting it must remove
  // the link and leave its target as it is.
  fs::create_directory_symlink(Path("theirs"), Path("skills/drov"));
  Write("own/drov/SKILL.md", "ours");
  // A link inside Drov's own folder: a recursive deletion that followed it would empty theirs.
  fs::create_directory_symlink(Path("theirs"), Path("own/drov/link"));
  Write("file-not-folder", "x");
  Write("rules/DROV.md", "ours");
  // A folder with the name of a file the plan wants to delete, the reverse of file-not-folder
  // above. Both mismatches must give an error.
  fs::create_directories(Path("folder/DROV.md"));

  // The document and the link in own/drov are deleted before the folder itself, so nothing is left
  // in it that could make the uninstaller keep it.
  const UninstallReport report = Run({
      UninstallOperation::DeleteDirectory{Path("skills/drov")},
      UninstallOperation::DeleteFile{Path("own/drov/SKILL.md")},
      UninstallOperation::DeleteFile{Path("own/drov/link")},
      UninstallOperation::DeleteDirectory{Path("own/drov")},
      UninstallOperation::DeleteDirectory{Path("file-not-folder")},
      UninstallOperation::DeleteDirectory{Path("missing")},
      UninstallOperation::DeleteFile{Path("rules/DROV.md")},
      UninstallOperation::DeleteFile{Path("folder/DROV.md")},
      UninstallOperation::DeleteFile{Path("missing.md")},
  });
  std::vector<UninstallStatus> statuses;
  for (const auto& entry : report.entries) statuses.push_back(entry.status);
  EXPECT_EQ(statuses, (std::vector<UninstallStatus>{
                          UninstallStatus::kRemoved, UninstallStatus::kRemoved, UninstallStatus::kRemoved,
                          UninstallStatus::kRemoved, UninstallStatus::kError, UninstallStatus::kNotPresent,
                          UninstallStatus::kRemoved, UninstallStatus::kError, UninstallStatus::kNotPresent}));
  // symlink_status looks at the link itself, so a link left dangling would also be noticed; a
  // plain exists would follow it and report nothing there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path("skills/drov"))));
  EXPECT_FALSE(fs::exists(Path("own/drov")));
  EXPECT_EQ(ReadFile(Path("theirs/SKILL.md")), "someone else's");
  EXPECT_TRUE(fs::exists(Path("file-not-folder")));
  EXPECT_FALSE(fs::exists(Path("rules/DROV.md")));
  EXPECT_TRUE(fs::is_directory(Path("folder/DROV.md")));
}

// Drov's folder goes with the files Drov wrote (named by the plan or known
// to the ledger); whatever the user put there after init stays, and the
// folder with it.
TEST_F(HookUninstallerTest, AFolderOfDrovsKeepsWhatTheUserAdded) {
  // With plan_names_the_document false the plan holds just the folder, so the ledger is the one
  // source that tells SKILL.md is Drov's.
  struct Case {
    std::string name;
    std::vector<std::string> users_files;
    bool plan_names_the_document;
    UninstallStatus status;
  };
  const std::vector<Case> cases = {
      {"nothing added: the folder goes", {}, true, UninstallStatus::kRemoved},
      {"the ledger alone knows Drov's file", {}, false, UninstallStatus::kRemoved},
      {"a file added beside Drov's", {"notes.md"}, true, UninstallStatus::kSkipped},
      {"a file in a folder of the user's", {"refs/api.md"}, false, UninstallStatus::kSkipped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    TempDir data;
    const InstallLedger ledger([&] { return (data.path() / "installed-files.json").string(); });
    const std::string folder = Path("skills/drov");
    HookInstaller(&ledger).Install({{InstallOperation::WriteFile{folder + "/SKILL.md", "# Skill\n"}}}, "test", false,
                                   {});
    // Written after the install, so the ledger has no record of these files.
    for (const std::string& file : c.users_files) Write("skills/drov/" + file, "mine\n");
    std::vector<UninstallOperation> plan;
    if (c.plan_names_the_document) plan.push_back(UninstallOperation::DeleteFile{folder + "/SKILL.md"});
    plan.push_back(UninstallOperation::DeleteDirectory{folder});

    // The dry run comes first, with SKILL.md still on disk, and must foresee the same status as
    // the real run. back() is the folder's entry, as that operation is added last.
    const UninstallEntry dry = HookUninstaller(&ledger).Uninstall({plan}, "test", true, {}).entries.back();
    const UninstallEntry real = HookUninstaller(&ledger).Uninstall({plan}, "test", false, {}).entries.back();
    EXPECT_EQ(dry.status, c.status);
    EXPECT_EQ(real.status, c.status);
    // Holds in all four cases, also when the folder is kept and when the plan doesn't name the
    // document: the folder's operation then deletes it by the ledger's record.
    EXPECT_FALSE(fs::exists(folder + "/SKILL.md"));
    EXPECT_EQ(fs::exists(folder), !c.users_files.empty());
    for (const std::string& file : c.users_files) EXPECT_EQ(ReadFile(folder + "/" + file), "mine\n");
    if (c.status == UninstallStatus::kSkipped) {
      EXPECT_EQ(real.description, folder + " kept");
      EXPECT_EQ(real.detail, "it holds files Drov did not write; Drov's own were deleted");
    }
  }
}

TEST_F(HookUninstallerTest, CollapsesOnlyTheRunAtAJoin) {
  const std::vector<std::string> lines = Lines({"a", "", "", "b", "\r", "", "c", "", ""});
  EXPECT_EQ(CollapseBlankLines(lines, {}), lines);
  EXPECT_EQ(CollapseBlankLines(lines, {2}), Lines({"a", "", "b", "\r", "", "c", "", ""}));
  EXPECT_EQ(CollapseBlankLines(lines, {1, 5, 9}), Lines({"a", "", "b", "\r", "c", ""}));
  EXPECT_EQ(CollapseBlankLines(Lines({"a", " ", ""}), {2}), Lines({"a", " ", ""}));
}

TEST_F(HookUninstallerTest, CancellationEndsTheRun) {
  std::stop_source stop;
  stop.request_stop();
  // The stop is requested before the run starts and none of the plan's files exist. The run must
  // end with the exception rather than return a report.
  EXPECT_THROW(HookUninstaller().Uninstall({FullUninstall()}, "test", false, stop.get_token()),
               common::OperationCanceledError);
}

}  // namespace
}  // namespace drov::infrastructure::hooks

// End to end: the built drov against a release API stub on 127.0.0.1, each
// test with a home directory of its own.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "background_process.h"
#include "common/sha256.h"
#include "infrastructure/updates/release_api_stub.h"
#include "infrastructure/updates/update_strategies.h"
#include "infrastructure/updates/version_providers.h"
#include "test_support.h"

namespace drov::cli {
namespace {

namespace fs = std::filesystem;
using drov::testing::ProcessRun;
using drov::testing::ReleaseApiStub;
using drov::testing::RunSpec;
using drov::testing::TempDir;

const std::string kVersion = DROV_VERSION;

std::string InstallerLine() {
  return "Or re-run the installer: curl -fsSL " + infrastructure::updates::ShellInstallScriptUrl() + " | sh\n";
}

class UpdateCommandTest : public ::testing::Test {
 protected:
  std::map<std::string, std::optional<std::string>> Env(const std::string& api) const {
    return {{"HOME", home_.path().string()},
            {"DROV_STORAGE_PATH", std::nullopt},
            {"DROV_UPDATE_CHECK_ENABLED", std::nullopt},
            {"DROV_RELEASE_API_URL", api}};
  }
  ProcessRun Drov(std::vector<std::string> args, const std::string& api,
                  std::map<std::string, std::optional<std::string>> extra = {}) const {
    RunSpec spec;
    spec.env = Env(api);
    for (auto& [name, value] : extra) spec.env[name] = value;
    return drov::testing::RunDrov(std::move(args), spec);
  }
  ProcessRun Drov(std::vector<std::string> args) const { return Drov(std::move(args), stub_.BaseUrl()); }

  fs::path CacheFile() const { return home_.path() / ".drov" / "update-check.json"; }
  nlohmann::ordered_json Cache() const {
    return nlohmann::ordered_json::parse(drov::testing::ReadFile(CacheFile()));
  }
  std::string ManualDetail(const std::string& tag) const {
    return "Drov cannot safely determine ownership of the current binary.\n"
           "Download the latest release from: https://example.com/releases/" + tag + "\n" + InstallerLine();
  }
  /// A cached answer for this very build, checked `hours_ago`.
  void WriteCache(int hours_ago, const std::string& latest) const {
    auto checked = std::chrono::system_clock::now() - std::chrono::hours(hours_ago);
    nlohmann::ordered_json cache = {
        {"current_version", kVersion},
        {"latest_version", latest},
        {"release_url", "https://example.com/releases/v" + latest},
        {"asset_name", "drov-linux-x64.tar.gz"},
        {"download_url", nullptr},
        {"checksums_url", nullptr},
        {"runtime_identifier", infrastructure::updates::RuntimeIdentifierProvider().RuntimeIdentifier()},
        {"is_update_available", true},
        {"checked_at", common::FormatIso8601({std::chrono::time_point_cast<common::Ticks>(checked), 0})},
        {"e_tag", nullptr},
        {"repo", DROV_RELEASE_REPOSITORY},
        {"channel", "stable"}};
    home_.Write(".drov/update-check.json", cache.dump(2));
  }

  TempDir home_;
  ReleaseApiStub stub_;
};

TEST_F(UpdateCommandTest, VersionPrintsTheBuildsVersion) {
  auto run = Drov({"version"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "drov " + kVersion + "\n");
}

TEST_F(UpdateCommandTest, ChecksOnceADayAndRevalidatesWhenForced) {
  stub_.SetAnswer({.body = stub_.ReleaseJson("v0.2.0"), .etag = "W/\"abc\"", .not_modified_for = "\"abc\""});
  auto first = Drov({"update", "--check"});
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.out, "Update available: v" + kVersion + " \u2192 v0.2.0\nManual update required\n" +
                           ManualDetail("v0.2.0"));
  auto cache = Cache();
  std::vector<std::string> members;
  for (const auto& [name, value] : cache.items()) members.push_back(name);
  EXPECT_EQ(members, (std::vector<std::string>{"current_version", "latest_version", "release_url", "asset_name",
                                               "download_url", "checksums_url", "runtime_identifier",
                                               "is_update_available", "checked_at", "e_tag", "repo", "channel"}));
  EXPECT_EQ(cache["e_tag"], "abc");

  // Fresh: nothing is asked.
  auto second = Drov({"update", "--check"});
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(stub_.requests().size(), 1u);

  auto forced = Drov({"update", "--check", "--force"});
  EXPECT_EQ(forced.out, first.out);
  ASSERT_EQ(stub_.requests().size(), 2u);
  EXPECT_EQ(stub_.requests()[1].if_none_match, "\"abc\"");
  EXPECT_NE(Cache()["checked_at"], cache["checked_at"]);
  EXPECT_EQ(Cache()["latest_version"], "0.2.0");

  auto off = Drov({"update", "--force"}, stub_.BaseUrl(), {{"DROV_UPDATE_CHECK_ENABLED", "false"}});
  EXPECT_EQ(off.exit_code, 0);
  EXPECT_EQ(off.out, "Drov is up to date (v" + kVersion + ").\n");
  EXPECT_EQ(stub_.requests().size(), 2u);
}

TEST_F(UpdateCommandTest, PackageManagerInstallsGetTheirCommand) {
  stub_.SetAnswer({.body = stub_.ReleaseJson("v0.2.0")});
  home_.Write(".drov/install.json", R"({"source":"apt"})");
  const std::string run_line = "Run: sudo apt update && sudo apt install --only-upgrade drov\n";
  const std::string available = "Update available: v" + kVersion + " \u2192 v0.2.0\n";

  auto check = Drov({"update", "--check"});
  EXPECT_EQ(check.exit_code, 0);
  EXPECT_EQ(check.out, available + "Update via apt package manager\n" + run_line + run_line);

  auto update = Drov({"update"});
  EXPECT_EQ(update.exit_code, 0);
  EXPECT_EQ(update.out, available + run_line);
}

/// A script install of this build in the test's home: the executable in
/// ~/.local/share/drov, the command link in ~/.local/bin, and a release of
/// "v0.2.0" whose drov is a shell script (made with GNU tar and sha256sum).
// Hostile input, the whole suite [label: hostile]
class ScriptUpdateTest : public UpdateCommandTest {
 protected:
  ScriptUpdateTest() {
    fs::create_directories(Installed().parent_path());
    fs::copy_file(DROV_BINARY, Installed());
    fs::create_directories(Link().parent_path());
    fs::create_symlink(Installed(), Link());
    fs::create_directories(home_.path() / "tmp");
    stub_.SetAnswer({.body = stub_.ReleaseJson("v0.2.0")});
  }
  fs::path Installed() const { return home_.path() / ".local" / "share" / "drov" / "drov"; }
  fs::path Link() const { return home_.path() / ".local" / "bin" / "drov"; }

  /// Publishes a release whose drov answers `--version` with `version_body`,
  /// runs `init_body` for `init` and prints "new drov" and its arguments
  /// otherwise.
  void Publish(const std::string& init_body, const std::string& version_body = "echo 0.2.0; exit 0") {
    PublishDrov("#!/bin/sh\nif [ \"$1\" = --version ]; then\n" + version_body + "\nfi\nif [ \"$1\" = init ]; then\n" +
                init_body + "\nfi\necho new drov \"$@\"\n");
  }
  /// Publishes a release whose drov holds `content`.
  void PublishDrov(const std::string& content) {
    TempDir release;
    fs::path drov = release.Write("drov-linux-x64/drov", content);
    fs::permissions(drov, fs::perms::owner_all);
    std::string command = "cd '" + release.path().string() +
                          "' && tar czf drov-linux-x64.tar.gz drov-linux-x64 && "
                          "sha256sum drov-linux-x64.tar.gz > SHA256SUMS";
    ASSERT_EQ(std::system(command.c_str()), 0);
    archive_ = drov::testing::ReadFile(release.path() / "drov-linux-x64.tar.gz");
    stub_.ServeFile("drov-linux-x64.tar.gz", archive_);
    stub_.ServeFile("SHA256SUMS", drov::testing::ReadFile(release.path() / "SHA256SUMS"));
  }
  ProcessRun ThroughLink(std::vector<std::string> args) const {
    RunSpec spec;
    spec.env = Env(stub_.BaseUrl());
    spec.env["TMPDIR"] = (home_.path() / "tmp").string();
    spec.argv = {Link().string()};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    return drov::testing::RunProcess(spec);
  }
  std::string Available() const { return "Update available: v" + kVersion + " \u2192 v0.2.0\n"; }
  void ExpectNothingLeftOver() const {
    EXPECT_TRUE(fs::is_empty(home_.path() / "tmp"));
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(Installed().parent_path().parent_path())) {
      beside.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(beside, std::vector<std::string>{"drov"});
  }

  std::string archive_;
};

TEST_F(ScriptUpdateTest, UpdatesThroughTheLinkAndRefreshesIntegrations) {
  Publish("printf '  \\342\\234\\223 claude hook\\n  \\342\\234\\223 codex hook\\n  - pi\\n'; exit 0");

  auto check = ThroughLink({"update", "--check"});
  EXPECT_EQ(check.exit_code, 0) << check.err;
  EXPECT_EQ(check.out, Available() + "Update from " + kVersion + " to 0.2.0 via script install\n");

  auto update = ThroughLink({"update"});
  EXPECT_EQ(update.exit_code, 0) << update.err;
  EXPECT_EQ(update.out, Available() + "Updating to v0.2.0...\nUpdated to v0.2.0.\n"
                        "Refreshed harness integrations (2 item(s) updated).\nPlease restart drov.\n");
  EXPECT_EQ(update.err, "");
  EXPECT_EQ(fs::status(Installed()).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
  auto after = ThroughLink({"version"});
  EXPECT_EQ(after.out, "new drov version\n");
  auto recorded = nlohmann::json::parse(drov::testing::ReadFile(home_.path() / ".drov" / "install.json"));
  EXPECT_EQ(recorded["installed_version"], "0.2.0");
  EXPECT_EQ(recorded["executable_path"], Installed().string());
  ExpectNothingLeftOver();
}

TEST_F(ScriptUpdateTest, AFailedRefreshKeepsTheUpdate) {
  Publish("echo 'init exploded' >&2; exit 3");
  auto update = ThroughLink({"update"});
  EXPECT_EQ(update.exit_code, 0);
  EXPECT_EQ(update.out, Available() + "Updating to v0.2.0...\nUpdated to v0.2.0.\nPlease restart drov.\n");
  EXPECT_EQ(update.err, "Some harness integrations could not be refreshed \u2014 run `drov init` to retry.\n");
  EXPECT_EQ(ThroughLink({"x"}).out, "new drov x\n");
}

TEST_F(ScriptUpdateTest, AFailedUpdateLeavesTheInstalledBinaryAndSaysWhatToDo) {
  Publish("exit 0");
  const std::string before = drov::testing::ReadFile(Installed());
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string error;
  };
  const Case cases[] = {
      {"wrong checksum", [&] { stub_.ServeFile("SHA256SUMS", std::string(64, '0') + "  drov-linux-x64.tar.gz\n"); },
       "Checksum mismatch: expected " + std::string(64, '0') + ", got " + common::Sha256Hex(archive_) + "."},
      {"damaged archive", [&] {
         std::string half = archive_.substr(0, archive_.size() / 2);
         stub_.ServeFile("drov-linux-x64.tar.gz", half);
         stub_.ServeFile("SHA256SUMS", common::Sha256Hex(half) + "  drov-linux-x64.tar.gz\n");
       }, ""},
      {"no archive", [&] { stub_.RemoveFile("drov-linux-x64.tar.gz"); },
       "HTTP 404 for " + stub_.FileUrl("drov-linux-x64.tar.gz")},
      // The digest matches what was published, and what was published is text.
      {"not a program", [&] { PublishDrov("Release notes, not a program.\n"); },
       "The release's drov does not run on this machine ("},
  };
  for (const Case& c : cases) {
    c.arrange();
    auto update = ThroughLink({"update"});
    EXPECT_EQ(update.exit_code, 1) << c.name;
    EXPECT_EQ(update.out, Available() + "Updating to v0.2.0...\n") << c.name;
    EXPECT_TRUE(update.err.starts_with("Update failed: " + c.error)) << c.name << ": " << update.err;
    EXPECT_TRUE(update.err.ends_with("\nDownload manually: https://example.com/releases/v0.2.0\n" + InstallerLine()))
        << c.name << ": " << update.err;
    EXPECT_EQ(drov::testing::ReadFile(Installed()), before) << c.name;
    ExpectNothingLeftOver();
  }
  // A release without a checksum list is refused before anything is fetched.
  stub_.SetAnswer({.body = R"({"tag_name":"v0.2.0","html_url":"https://example.com/releases/v0.2.0","assets":[)"
                           R"({"name":"drov-linux-x64.tar.gz","browser_download_url":")" +
                           stub_.FileUrl("drov-linux-x64.tar.gz") + R"("}]})"});
  auto unsigned_release = ThroughLink({"update", "--force"});
  EXPECT_EQ(unsigned_release.exit_code, 1);
  EXPECT_TRUE(unsigned_release.err.starts_with("Could not plan update: SHA256SUMS asset not found in this release"))
      << unsigned_release.err;
  EXPECT_EQ(drov::testing::ReadFile(Installed()), before);
  auto runs = ThroughLink({"version"});
  EXPECT_EQ(runs.out, "drov " + kVersion + "\n");
}

// A release answer nested past the parse limit, its tag and assets sound: the
// update stops at the check, before anything is fetched.
TEST_F(ScriptUpdateTest, AnOverDeepReleaseAnswerIsRefusedBeforeAnyDownload) {
  Publish("exit 0");
  const std::string before = drov::testing::ReadFile(Installed());
  const std::string release = stub_.ReleaseJson("v0.2.0");
  ASSERT_TRUE(release.ends_with("}"));
  stub_.SetAnswer({.body = release.substr(0, release.size() - 1) + R"(,"body":)" + std::string(1 << 20, '[') +
                           std::string(1 << 20, ']') + "}"});
  auto update = ThroughLink({"update"});
  EXPECT_EQ(update.exit_code, 1);
  EXPECT_EQ(update.out, "");
  EXPECT_EQ(update.err, "Update check failed: The release response nests deeper than 64 levels.\n");
  for (const auto& request : stub_.requests()) EXPECT_FALSE(request.path.starts_with("/files/")) << request.path;
  EXPECT_EQ(drov::testing::ReadFile(Installed()), before);
  EXPECT_EQ(ThroughLink({"version"}).out, "drov " + kVersion + "\n");
  ExpectNothingLeftOver();
}

TEST_F(ScriptUpdateTest, InterruptDuringTheDownloadLeavesTheInstallUntouched) {
  Publish("exit 0");
  stub_.StallFile("drov-linux-x64.tar.gz");
  const std::string before = drov::testing::ReadFile(Installed());
  auto env = Env(stub_.BaseUrl());
  env["TMPDIR"] = (home_.path() / "tmp").string();
  drov::testing::BackgroundProcess drov({Link().string(), "update"}, home_.path() / "run.log", env);
  ASSERT_TRUE(drov.WaitForLine("Updating to v0.2.0...").has_value());
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto asked_for_archive = [&] {
    for (const auto& request : stub_.requests()) {
      if (request.path.ends_with(".tar.gz")) return true;
    }
    return false;
  };
  while (!asked_for_archive() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  drov.Signal(SIGINT);
  EXPECT_EQ(drov.WaitForExit(std::chrono::seconds(5)), 1);
  EXPECT_TRUE(drov.Log().ends_with("\nUpdate failed: cancelled\n")) << drov.Log();
  EXPECT_EQ(drov::testing::ReadFile(Installed()), before);
  ExpectNothingLeftOver();
}

// Ctrl+C after the download, while the release is copied and tried: the
// staged drov itself sends it, as a terminal would to the whole group.
TEST_F(ScriptUpdateTest, InterruptWhileStagingLeavesTheInstallUntouched) {
  Publish("exit 0", "kill -INT $PPID; sleep 5; echo 0.2.0; exit 0");
  const std::string before = drov::testing::ReadFile(Installed());
  auto update = ThroughLink({"update"});
  EXPECT_EQ(update.exit_code, 1);
  EXPECT_EQ(update.out, Available() + "Updating to v0.2.0...\n");
  EXPECT_EQ(update.err, "Update failed: cancelled\n");
  EXPECT_EQ(drov::testing::ReadFile(Installed()), before);
  ExpectNothingLeftOver();
}

TEST_F(UpdateCommandTest, FailedChecksSayWhy) {
  struct Case {
    const char* name;
    ReleaseApiStub::Answer answer;
    std::string api;
    std::string message_start;
  };
  const Case cases[] = {
      {"404", {.status = 404}, "", "GitHub returned 404."},
      {"garbage", {.body = "garbage"}, "", "parse error at line 1, column 1: syntax error"},
      {"empty object", {.body = "{}"}, "", "The release response has no 'tag_name'."},
      {"null", {.body = "null"}, "", "Empty release response."},
      {"closed port", {}, "http://127.0.0.1:1", "Failed to connect to 127.0.0.1 port 1"},
      {"plain http elsewhere", {}, "http://192.0.2.1", "Refusing non-HTTPS address: http://192.0.2.1/repos/"},
  };
  for (const Case& c : cases) {
    stub_.SetAnswer(c.answer);
    auto run = Drov({"update", "--check"}, c.api.empty() ? stub_.BaseUrl() : c.api);
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_TRUE(run.err.starts_with("Update check failed: " + c.message_start)) << c.name << ": " << run.err;
    EXPECT_EQ(run.err.find("Unhandled"), std::string::npos) << c.name;
  }
  EXPECT_FALSE(fs::exists(CacheFile()));

  // A stale answer for this build stands in for a failed check.
  WriteCache(48, "0.3.0");
  stub_.SetAnswer({.status = 500});
  auto stale = Drov({"update", "--check"});
  EXPECT_EQ(stale.exit_code, 0) << stale.err;
  EXPECT_TRUE(stale.out.starts_with("Update available: v" + kVersion + " \u2192 v0.3.0\n")) << stale.out;
}

TEST_F(UpdateCommandTest, InterruptCancelsTheCheckAtOnce) {
  stub_.SetAnswer({.hang = true});
  drov::testing::BackgroundProcess drov({DROV_BINARY, "update", "--check"}, home_.path() / "run.log",
                                        Env(stub_.BaseUrl()));
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (stub_.requests().empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(stub_.requests().empty());
  drov.Signal(SIGINT);
  EXPECT_EQ(drov.WaitForExit(std::chrono::seconds(5)), 1);
  EXPECT_EQ(drov.Log(), "Update check failed: The operation was canceled.\n");
}

TEST_F(UpdateCommandTest, AnswerFromAFreshCacheLoadsNoHttpLibrary) {
  WriteCache(1, "0.3.0");
  auto cached = Drov({"update", "--check"}, "http://127.0.0.1:1", {{"LD_DEBUG", "files"}});
  EXPECT_EQ(cached.exit_code, 0);
  EXPECT_TRUE(cached.out.starts_with("Update available: v" + kVersion + " \u2192 v0.3.0\n")) << cached.out;
  EXPECT_EQ(cached.err.find("file=libcurl"), std::string::npos);

  // The control: a check that does go to the network maps libcurl.
  auto forced = Drov({"update", "--check", "--force"}, "http://127.0.0.1:1", {{"LD_DEBUG", "files"}});
  EXPECT_NE(forced.err.find("file=libcurl"), std::string::npos);
}

}  // namespace
}  // namespace drov::cli

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "test_support.h"

extern char** environ;

namespace drov::testing {
namespace {

namespace fs = std::filesystem;

/// A home directory and a working directory inside one sandbox; `drov` runs
/// with HOME pointed at the first, in the second, and with no DROV_ variable
/// of the test's own environment.
class ConfigCommandTest : public ::testing::Test {
 protected:
  ConfigCommandTest() {
    fs::create_directories(Home());
    fs::create_directories(Work());
  }

  fs::path Home() const { return temp_.path() / "home"; }
  fs::path Work() const { return temp_.path() / "work"; }

  void WriteUser(const std::string& json) { temp_.Write("home/.drov/config.json", json); }
  fs::path WriteProject(const std::string& json) { return temp_.Write("work/.drov/config.json", json); }

  ProcessRun Drov(std::vector<std::string> args, std::map<std::string, std::string> vars = {}) {
    RunSpec spec;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string name(*e);
      name = name.substr(0, name.find('='));
      std::string head = name.substr(0, 5);
      for (char& c : head) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      if (head == "DROV_") spec.env[name] = std::nullopt;
    }
    spec.env["HOME"] = Home().string();
    for (auto& [name, value] : vars) spec.env[name] = value;
    spec.cwd = Work();
    return RunDrov(std::move(args), std::move(spec));
  }

  std::string ExpectedJson(const std::string& exclude = "[]", int log_level = 3,
                           const std::string& enabled = "true") const {
    return "{\n"
           "  \"enabled\": " + enabled + ",\n"
           "  \"storage_path\": \"" + (Home() / ".drov").string() + "\",\n"
           "  \"exclude_commands\": " + exclude + ",\n"
           "  \"generic_wrapper_enabled\": true,\n"
           "  \"show_compression_metadata\": true,\n"
           "  \"log_level\": " + std::to_string(log_level) + ",\n"
           "  \"update_check_enabled\": true,\n"
           "  \"update_channel\": \"stable\",\n"
           "  \"release_repository\": \"" DROV_RELEASE_REPOSITORY "\"\n"
           "}\n";
  }

  TempDir temp_;
};

TEST_F(ConfigCommandTest, ShowPrintsEveryDefault) {
  ProcessRun run = Drov({"config", "show"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, ExpectedJson());
  EXPECT_EQ(run.err, "");
}

TEST_F(ConfigCommandTest, EnvironmentLevelNameBecomesANumber) {
  ProcessRun run = Drov({"config", "show"}, {{"DROV_LOG_LEVEL", "debug"}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, ExpectedJson("[]", 1));
}

TEST_F(ConfigCommandTest, ProjectListItemsReplaceUserItemsByIndex) {
  WriteUser(R"({"exclude_commands": ["a", "b", "c"]})");
  WriteProject("{\n  // ours\n  \"exclude_commands\": [\"x\"],\n}\n");
  ProcessRun run = Drov({"config", "show"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, ExpectedJson("[\n    \"x\",\n    \"b\",\n    \"c\"\n  ]"));
}

TEST_F(ConfigCommandTest, ProjectFileCannotMoveTheStoragePath) {
  WriteProject(R"({"storage_path": "/elsewhere", "release_repository": "x/y", "enabled": false})");
  ProcessRun run = Drov({"config", "show"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, ExpectedJson("[]", 3, "false"));
}

TEST_F(ConfigCommandTest, StringsUseTheDefaultSafeEscaping) {
  WriteUser(R"({"exclude_commands": ["a<b&c", "caf\u00e9", "q\"'+`"]})");
  ProcessRun run = Drov({"config", "show"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, ExpectedJson("[\n    \"a\\u003Cb\\u0026c\",\n    \"caf\\u00E9\",\n"
                                  "    \"q\\u0022\\u0027\\u002B\\u0060\"\n  ]"));
}

TEST_F(ConfigCommandTest, ProjectFileWithAnArrayRootEndsTheCommand) {
  fs::path file = WriteProject(R"(["enabled"])");
  ProcessRun run = Drov({"config", "show"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Unhandled exception: Failed to load configuration from file '" + file.string() + "'.\n");
}

TEST_F(ConfigCommandTest, ConfigWithoutSubcommandShowsHelpAndFails) {
  ProcessRun run = Drov({"config"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("show"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Display the resolved configuration as JSON."), std::string::npos);
}

}  // namespace
}  // namespace drov::testing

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

// A configuration Drov cannot use ends `show` with one line naming the
// file (or variable), the position or the key, and what it must be.
TEST_F(ConfigCommandTest, AConfigurationThatDoesNotLoadIsOneLineAndExitOne) {
  const std::string user = (Home() / ".drov" / "config.json").string();
  const std::string project = (Work() / ".drov" / "config.json").string();
  struct Case {
    const char* name;
    std::string user_json;
    std::string project_json;
    std::map<std::string, std::string> vars;
    std::string err;
  };
  const Case cases[] = {
      {"not JSON", "{\n  \"enabled\": tru\n}\n", "", {},
       "drov: Failed to load configuration from file '" + user +
           "': parse error at line 2, column 16: syntax error while parsing value - invalid literal\n"},
      {"root array", "", R"(["enabled"])", {},
       "drov: Failed to load configuration from file '" + project +
           "': The configuration must be a JSON object ({ … }), not an array.\n"},
      {"a switch as a word", R"({"enabled": "yes"})", "", {},
       "drov: Failed to load configuration from file '" + user +
           "': \"enabled\" must be true or false, not \"yes\"\n"},
      {"a switch as a number", "", R"({"show_compression_metadata": 0})", {},
       "drov: Failed to load configuration from file '" + project +
           "': \"show_compression_metadata\" must be true or false, not 0\n"},
      {"a list as a string", R"({"exclude_commands": "git"})", "", {},
       "drov: Failed to load configuration from file '" + user +
           "': \"exclude_commands\" must be a list of strings, not \"git\"\n"},
      {"a list item as a number", R"({"exclude_commands": ["git", 5]})", "", {},
       "drov: Failed to load configuration from file '" + user +
           "': item 1 of \"exclude_commands\" must be a string, not 5\n"},
      {"a text as an object", R"({"update_channel": {"name": "beta"}})", "", {},
       "drov: Failed to load configuration from file '" + user +
           "': \"update_channel\" must be a string, not an object\n"},
      {"an unknown level", R"({"log_level": "verbose"})", "", {},
       "drov: Failed to load configuration from file '" + user +
           "': \"log_level\" must be a level name (Trace, Debug, Information, Warning, Error, Critical, None) "
           "or a whole number, not \"verbose\"\n"},
      {"a variable", "", "", {{"DROV_ENABLED", "yes"}},
       "drov: Failed to load configuration from the environment: DROV_ENABLED must be true or false, not "
       "\"yes\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(user);
    fs::remove(project);
    if (!c.user_json.empty()) WriteUser(c.user_json);
    if (!c.project_json.empty()) WriteProject(c.project_json);
    ProcessRun run = Drov({"config", "show"}, c.vars);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

// What is written the way the variables write it is no error, and neither is
// a variable set to nothing.
TEST_F(ConfigCommandTest, SwitchesTakeBooleansOrTheirText) {
  WriteUser(R"({"enabled": "FALSE", "log_level": 4, "exclude_commands": null, "update_channel": null})");
  ProcessRun run = Drov({"config", "show"}, {{"DROV_UPDATE_CHECK_ENABLED", ""}, {"DROV_EXCLUDE_COMMANDS", " "}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, ExpectedJson("[]", 4, "false"));
}

// `drov -c` still runs with a configuration it cannot use, but says so once.
TEST_F(ConfigCommandTest, AWrappedRunReportsAConfigurationItIgnores) {
  WriteUser(R"({"enabled": "yes"})");
  ProcessRun run = Drov({"-c", "echo ran"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "ran\n");
  EXPECT_EQ(run.err, "drov: warning: Failed to load configuration from file '" +
                         (Home() / ".drov" / "config.json").string() +
                         "': \"enabled\" must be true or false, not \"yes\"; the default settings apply.\n");
}

TEST_F(ConfigCommandTest, ConfigWithoutSubcommandShowsHelpOnStandardErrorAndFails) {
  ProcessRun run = Drov({"config"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("show"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Display the resolved configuration as JSON."), std::string::npos);
}

}  // namespace
}  // namespace drov::testing

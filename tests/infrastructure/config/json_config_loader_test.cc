/*
 * Loads configuration from real files in a temporary directory and from real environment
 * variables, with only the project root detection replaced by a stub. A test writes the user file,
 * the project file or variables, then calls LoadInProject, which builds a new loader and reads
 * them all. Project settings override the user's, and the environment overrides both, except that
 * some keys are not taken from a project file. Faulty content raises ConfigFileError, while a path
 * that is no ordinary file is passed over.
 */
#include "infrastructure/config/json_config_loader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <exception>
#include <fstream>
#include <functional>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "infrastructure/config/environment_guard.h"
#include "test_support.h"

namespace drov::infrastructure::config {
namespace {

using application::ports::ConfigFileError;
using domain::config::DrovConfig;
using domain::config::LogLevel;
using drov::testing::DrovEnvironmentGuard;
using drov::testing::TempDir;

/// A detector that reports a fixed root (or none), or fails as a broken
/// directory on the way up would.
class FixedRootDetector : public application::ports::IProjectRootDetector {
 public:
  explicit FixedRootDetector(std::optional<std::string> root) : root_(std::move(root)) {}
  std::optional<std::string> Detect(const std::string&) const override {
    // Tested before the root is returned, so a detector set to fail throws even when it has a
    // root.
    if (fail_) throw std::filesystem::filesystem_error("unreadable", std::make_error_code(std::errc::permission_denied));
    return root_;
  }
  void Fail() { fail_ = true; }

 private:
  // Empty means that no project was found.
  std::optional<std::string> root_;
  bool fail_ = false;
};

// The framework builds a new fixture for each test, so files and variables do not carry over. The
// guard must be in place before the first load, or DROV_ variables of the calling shell would
// change the results.
class JsonConfigLoaderTest : public ::testing::Test {
 protected:
  // Only forms the path; the directory does not exist until a test writes into it.
  std::filesystem::path UserDir() const { return temp_.path() / "home" / ".drov"; }
  std::filesystem::path ProjectDir() const { return temp_.path() / "project"; }

  void WriteUser(const std::string& json) { temp_.Write("home/.drov/config.json", json); }
  // Returns the path because error messages are checked against it.
  std::filesystem::path WriteProject(const std::string& json) {
    return temp_.Write("project/.drov/config.json", json);
  }

  // Each call makes its own detector and loader, so a test can change files or variables between
  // two loads and see the effect.
  DrovConfig Load(std::optional<std::string> root) {
    FixedRootDetector detector(std::move(root));
    JsonConfigLoader loader(detector, UserDir().string());
    auto result = loader.Load({});
    EXPECT_TRUE(result.IsOk());
    return result.Value();
  }
  DrovConfig LoadInProject() { return Load(ProjectDir().string()); }

  DrovEnvironmentGuard env_;
  TempDir temp_;
};

TEST_F(JsonConfigLoaderTest, NothingConfiguredGivesTheDefaults) {
  EXPECT_EQ(LoadInProject(), DrovConfig::Default());
  // Without a root there is no project file to look for, which must not count as an error.
  EXPECT_EQ(Load(std::nullopt), DrovConfig::Default());
}

TEST_F(JsonConfigLoaderTest, EnvironmentOverridesProjectOverridesUser) {
  // log_level is set in all three sources, enabled in two and show_compression_metadata only here,
  // so each assertion below shows a different source winning.
  WriteUser(R"({"enabled": false, "show_compression_metadata": false, "log_level": "Error"})");
  WriteProject(R"({"enabled": true, "log_level": "Critical"})");
  env_.Set("DROV_LOG_LEVEL", "debug");

  DrovConfig config = LoadInProject();
  EXPECT_TRUE(config.enabled);                     // project over user
  EXPECT_FALSE(config.show_compression_metadata);  // user where nobody else speaks
  EXPECT_EQ(config.log_level, LogLevel::kDebug);   // environment over both

  env_.Set("DROV_ENABLED", "false");
  EXPECT_FALSE(LoadInProject().enabled);
}

TEST_F(JsonConfigLoaderTest, ListsMergeItemByItemAcrossSources) {
  WriteUser(R"({"exclude_commands": ["a", "b", "c"]})");
  WriteProject(R"({"exclude_commands": ["x"]})");
  EXPECT_EQ(LoadInProject().exclude_commands, (std::vector<std::string>{"x", "b", "c"}));

  // The double underscore stands for the ':' of a key path: this variable becomes
  // exclude_commands:2 and replaces "c", and the next one adds index 3.
  env_.Set("DROV_EXCLUDE_COMMANDS__2", "z");
  env_.Set("drov_exclude_commands__3", "w");  // the prefix ignores letter case
  EXPECT_EQ(LoadInProject().exclude_commands, (std::vector<std::string>{"x", "b", "z", "w"}));
}

TEST_F(JsonConfigLoaderTest, ProjectFileCannotMoveDataOrUpdateSource) {
  WriteUser(R"({"storage_path": "/user/chosen", "update_channel": "beta"})");
  // The keys must be dropped in any letter case and also when they hold an object, hence the
  // second spelling. The file as a whole still loads.
  WriteProject(R"({
    "storage_path": "/attacker/dir",
    "STORAGE_PATH": {"nested": 1},
    "update_channel": "evil",
    "release_repository": "attacker/drov",
    "enabled": false
  })");

  DrovConfig config = LoadInProject();
  EXPECT_EQ(config.storage_path, "/user/chosen");
  EXPECT_EQ(config.update_channel, "beta");
  // Neither the user file nor the environment sets this key, so dropping the project's value
  // leaves the default.
  EXPECT_EQ(config.release_repository, DrovConfig::Default().release_repository);
  EXPECT_FALSE(config.enabled);  // the other keys still layer

  // A null in the project file cannot reset the user's choice either.
  WriteProject(R"({"storage_path": null})");
  // When layers are bound, a null hides earlier values, so the project's null has to be removed
  // before that step and not just be ignored as a value.
  EXPECT_EQ(LoadInProject().storage_path, "/user/chosen");

  // The user's own environment still decides.
  env_.Set("DROV_RELEASE_REPOSITORY", "me/fork");
  EXPECT_EQ(LoadInProject().release_repository, "me/fork");
}

TEST_F(JsonConfigLoaderTest, UserFileAcceptsCommentsTrailingCommasAndByteOrderMark) {
  // The first three bytes are the UTF-8 byte order mark, which comes before even the comment.
  WriteUser("\xEF\xBB\xBF// mine\n{\n  \"update_channel\": \"beta\", /* chosen */\n}\n");
  EXPECT_EQ(LoadInProject().update_channel, "beta");
}

TEST_F(JsonConfigLoaderTest, BrokenFileRaisesNamingTheFile) {
  struct Case {
    const char* name;
    std::string json;
  };
  // The last row differs from binding alone, where "yes" for a boolean quietly keeps the default:
  // in a file, a value of the wrong type is an error.
  const Case cases[] = {
      {"not JSON", "{ nope"},
      {"root array", R"(["enabled"])"},
      {"duplicate key", R"({"enabled": true, "ENABLED": false})"},
      {"a value of the wrong type", R"({"enabled": "yes"})"},
  };
  for (const Case& c : cases) {
    std::filesystem::path file = WriteProject(c.json);
    FixedRootDetector detector(ProjectDir().string());
    JsonConfigLoader loader(detector, UserDir().string());
    try {
      loader.Load({});
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const ConfigFileError& e) {
      // rfind with position 0 can match only at the start, so this tests the beginning of the
      // message.
      EXPECT_EQ(std::string(e.what()).rfind("Failed to load configuration from file '" + file.string() + "': ", 0), 0u)
          << c.name << ": " << e.what();
      bool has_cause = false;
      try {
        // Throws the nested exception if the error carries one and otherwise just returns, leaving
        // has_cause false.
        std::rethrow_if_nested(e);
      } catch (const std::exception&) {
        has_cause = true;
      }
      EXPECT_TRUE(has_cause) << c.name;
    }
  }
}

TEST_F(JsonConfigLoaderTest, DirectoryInPlaceOfAFileIsNoFile) {
  std::filesystem::create_directories(UserDir() / "config.json");
  EXPECT_EQ(LoadInProject(), DrovConfig::Default());
}

// A file that is no regular file of sane size, or a project's that a link
// takes outside the project, is skipped: the other sources still apply and
// nothing blocks or reads without end.
TEST_F(JsonConfigLoaderTest, FilesThatAreNoSaneRegularFileAreSkipped) {
  namespace fs = std::filesystem;
  // A second temporary directory, so that the link's target lies outside the project directory.
  TempDir outside;
  const fs::path far = outside.Write("config.json", R"({"enabled": false})");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> place;
    // Set where only the project's file is restricted, so the round for the user file is left out.
    bool project_only;
  };
  const Case cases[] = {
      {"link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }, false},
      {"FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, false},
      {"2 MiB file",
       [](const fs::path& at) {
         // Valid JSON followed by 2 * 1,048,576 = 2,097,152 blanks, so only its size can be the
         // reason to skip it.
         std::ofstream(at) << R"({"enabled": false})" << std::string(2u << 20, ' ');
       },
       false},
      {"link outside the project", [&](const fs::path& at) { fs::create_symlink(far, at); }, true},
  };
  for (const Case& c : cases) {
    for (const bool project : {false, true}) {
      if (c.project_only && !project) continue;
      SCOPED_TRACE(std::string(c.name) + (project ? " (project)" : " (user)"));
      // The temporary directory lasts for the whole loop, so both trees are removed to keep one
      // round's files out of the next.
      fs::remove_all(temp_.path() / "home");
      fs::remove_all(temp_.path() / "project");
      // Both files start out valid, which also creates their directories. One is then replaced,
      // and the other proves that loading carried on.
      WriteUser(R"({"show_compression_metadata": false})");
      WriteProject(R"({"log_level": "Error"})");
      const fs::path hostile = project ? ProjectDir() / ".drov" / "config.json"
                                       : UserDir() / "config.json";
      // Creating a link or a FIFO fails when the name is already taken.
      fs::remove(hostile);
      c.place(hostile);

      DrovConfig config = LoadInProject();
      // The large file and the link's target both say false, so true shows that neither was read.
      EXPECT_TRUE(config.enabled);
      // With the project file replaced, the user's false stays and the log level falls back to
      // kWarning. With the user file replaced, the metadata setting returns to true and the
      // project's Error applies.
      EXPECT_EQ(config.show_compression_metadata, project ? false : true);
      EXPECT_EQ(config.log_level, project ? LogLevel::kWarning : LogLevel::kError);
    }
  }
}

TEST_F(JsonConfigLoaderTest, DetectionErrorsPassThrough) {
  FixedRootDetector detector(ProjectDir().string());
  detector.Fail();
  JsonConfigLoader loader(detector, UserDir().string());
  // The detector's exception must arrive with its own type, not wrapped in a ConfigFileError,
  // since no configuration file is at fault.
  EXPECT_THROW(loader.Load({}), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace drov::infrastructure::config

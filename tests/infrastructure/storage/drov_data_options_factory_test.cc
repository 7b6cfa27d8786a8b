#include "infrastructure/storage/drov_data_options_factory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/text.h"
#include "domain/config/drov_config.h"
#include "infrastructure/config/environment_guard.h"
#include "infrastructure/config/json_config_loader.h"
#include "test_support.h"

namespace drov::infrastructure::storage {
namespace {

namespace fs = std::filesystem;
using application::ports::ConfigFileError;
using domain::config::DrovConfig;
using drov::testing::DrovEnvironmentGuard;
using drov::testing::TempDir;

class FixedRootDetector : public application::ports::IProjectRootDetector {
 public:
  explicit FixedRootDetector(std::optional<std::string> root) : root_(std::move(root)) {}
  std::optional<std::string> Detect(const std::string&) const override { return root_; }

 private:
  std::optional<std::string> root_;
};

/// Hands out a fixed storage path, a failed result, or a broken-file error.
class StubLoader : public application::ports::IConfigLoader {
 public:
  enum class Mode { kPath, kFail, kThrow };
  explicit StubLoader(std::string storage_path, Mode mode = Mode::kPath)
      : storage_path_(std::move(storage_path)), mode_(mode) {}

  common::Result<DrovConfig> Load(std::stop_token) const override {
    if (mode_ == Mode::kThrow) throw ConfigFileError("/p/.drov/config.json", "not JSON");
    if (mode_ == Mode::kFail) return common::Result<DrovConfig>::Fail(common::Error("X", "no"));
    DrovConfig config = DrovConfig::Default();
    config.storage_path = storage_path_;
    return common::Result<DrovConfig>::Ok(config);
  }

 private:
  std::string storage_path_;
  Mode mode_;
};

/// A write probe that records what it was asked and answers as told.
struct RecordingProbe {
  bool answer = true;
  std::vector<std::string> asked;
  DrovDataDirectoryResolver::WriteProbe Fn() {
    return [this](const std::string& dir) {
      asked.push_back(dir);
      return answer;
    };
  }
};

class DrovDataOptionsFactoryTest : public ::testing::Test {
 protected:
  const std::string default_path_ = DrovConfig::Default().storage_path;
  DrovEnvironmentGuard env_;
};

TEST_F(DrovDataOptionsFactoryTest, StoragePathVariable) {
  struct Case {
    const char* name;
    std::string value;
    std::string expected;  // data directory
  };
  const Case cases[] = {
      {"absolute directory wins over the configuration", "/var/drov-data", "/var/drov-data"},
      {"relative path stays relative", "rel/data", "rel/data"},
      {"kept verbatim, blanks included", " /d ", " /d "},
      {"blank is ignored", " \t ", "/configured"},
  };
  for (const Case& c : cases) {
    env_.Set("DROV_STORAGE_PATH", c.value);
    FixedRootDetector detector(std::nullopt);
    RecordingProbe probe;
    DrovDataOptions options = BuildDrovDataOptions(detector, StubLoader("/configured"), probe.Fn());
    EXPECT_EQ(options.data_directory, c.expected) << c.name;
    EXPECT_TRUE(probe.asked.empty()) << c.name;
  }
}

TEST_F(DrovDataOptionsFactoryTest, BlankStoragePathFromTheRealLoaderMeansTheDefault) {
  // A blank DROV_STORAGE_PATH also sets the storage_path key; it must not
  // turn into a relative directory named by blanks.
  env_.Set("DROV_STORAGE_PATH", "   ");
  TempDir temp;
  FixedRootDetector detector(std::nullopt);
  config::JsonConfigLoader loader(detector, (temp.path() / "user").string());
  RecordingProbe probe;
  EXPECT_EQ(BuildDrovDataOptions(detector, loader, probe.Fn()).data_directory, default_path_);
  EXPECT_EQ(probe.asked, std::vector<std::string>{default_path_});
}

TEST_F(DrovDataOptionsFactoryTest, ConfiguredPath) {
  struct Case {
    const char* name;
    std::string storage_path;
    bool probe_answer;
    std::optional<std::string> project_root;
    std::string expected;
    bool probed;
  };
  const std::string upper_default = common::ToUpperInvariant(default_path_);
  const Case cases[] = {
      {"explicit path used without probing", "/not/writable/at/all", false, "/proj",
       "/not/writable/at/all", false},
      {"explicit relative path stays relative", "rel", false, "/proj", "rel", false},
      {"writable default", default_path_, true, "/proj", default_path_, true},
      {"unwritable default inside a project", default_path_, false, "/proj", "/proj/.drov/data", true},
      {"unwritable default outside any project", default_path_, false, std::nullopt, default_path_, true},
      {"default spelled in other case is not explicit", upper_default, false, "/proj",
       "/proj/.drov/data", true},
      {"default with a trailing separator is not explicit", default_path_ + "/", false, "/proj",
       "/proj/.drov/data", true},
  };
  for (const Case& c : cases) {
    FixedRootDetector detector(c.project_root);
    RecordingProbe probe;
    probe.answer = c.probe_answer;
    std::vector<std::string> created;
    DrovDataOptions options = BuildDrovDataOptions(detector, StubLoader(c.storage_path), probe.Fn(),
                                                   [&](const std::string& dir) { created.push_back(dir); });
    EXPECT_EQ(options.data_directory, c.expected) << c.name;
    EXPECT_EQ(!probe.asked.empty(), c.probed) << c.name;
    // Only a directory in the project is prepared (with its .gitignore).
    EXPECT_EQ(created, c.expected == "/proj/.drov/data" ? std::vector<std::string>{c.expected}
                                                        : std::vector<std::string>{})
        << c.name;
  }
}

TEST_F(DrovDataOptionsFactoryTest, FailuresGiveTheDefaultDirectory) {
  FixedRootDetector detector("/proj");
  RecordingProbe probe;
  probe.answer = false;

  // A broken configuration file: the default, not probed, not project-local.
  EXPECT_EQ(BuildDrovDataOptions(detector, StubLoader("", StubLoader::Mode::kThrow), probe.Fn()),
            DefaultDrovDataOptions());
  EXPECT_TRUE(probe.asked.empty());

  // A failed load: the default path, probed like any non-explicit path.
  EXPECT_EQ(BuildDrovDataOptions(detector, StubLoader("", StubLoader::Mode::kFail), probe.Fn())
                .data_directory,
            "/proj/.drov/data");

  // A probe that raises.
  auto raising = [](const std::string&) -> bool { throw std::runtime_error("boom"); };
  EXPECT_EQ(BuildDrovDataOptions(detector, StubLoader(default_path_), raising), DefaultDrovDataOptions());
}

TEST_F(DrovDataOptionsFactoryTest, BrokenProjectFileDoesNotStopStartUp) {
  TempDir temp;
  temp.Write("project/.drov/config.json", "{ \"storage_path\": ");
  FixedRootDetector detector((temp.path() / "project").string());
  config::JsonConfigLoader loader(detector, (temp.path() / "home" / ".drov").string());
  RecordingProbe probe;
  EXPECT_EQ(BuildDrovDataOptions(detector, loader, probe.Fn()), DefaultDrovDataOptions());
  EXPECT_TRUE(probe.asked.empty());
}

TEST(DrovDataDirectoryResolverTest, CanWriteCreatesPrivateDirectoriesAndCleansUp) {
  TempDir temp;
  fs::path target = temp.path() / "a" / "b";
  ASSERT_TRUE(DrovDataDirectoryResolver::CanWrite(target.string()));
  ASSERT_TRUE(fs::is_directory(target));
  EXPECT_TRUE(fs::is_empty(target));  // no ".drov-probe-" file left behind
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(DrovDataDirectoryResolver::CanWrite(target.string()));  // existing directory
}

TEST(DrovDataDirectoryResolverTest, CanWriteIsFalseWhereNoDirectoryCanBe) {
  TempDir temp;
  std::string file = temp.Write("plain-file", "x").string();
  // Holds for root too, unlike a permission-based check.
  EXPECT_FALSE(DrovDataDirectoryResolver::CanWrite(file));
  EXPECT_FALSE(DrovDataDirectoryResolver::CanWrite(file + "/sub"));
  EXPECT_THROW(DrovDataDirectoryResolver::CanWrite(""), std::invalid_argument);
}

TEST(DrovDataDirectoryResolverTest, CouldWriteAgreesWithCanWriteWithoutCreatingAnything) {
  TempDir temp;
  const std::string file = temp.Write("plain-file", "x").string();
  fs::create_directories(temp.path() / "existing");
  const std::vector<std::string> paths = {(temp.path() / "existing").string(), (temp.path() / "a" / "b").string(),
                                          file, file + "/sub"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const bool existed = fs::exists(path);
    const bool could = DrovDataDirectoryResolver::CouldWrite(path);
    EXPECT_EQ(fs::exists(path), existed);
    EXPECT_EQ(could, DrovDataDirectoryResolver::CanWrite(path));
  }
  EXPECT_THROW(DrovDataDirectoryResolver::CouldWrite(""), std::invalid_argument);
}

TEST(DrovDataDirectoryResolverTest, UnwritableDirectoryFallsBackToTheProject) {
  TempDir temp;
  std::string unwritable = temp.Write("plain-file", "x").string() + "/data";
  FixedRootDetector detector("/proj");
  EXPECT_EQ(DrovDataDirectoryResolver::Resolve(unwritable, false, detector,
                                               DrovDataDirectoryResolver::CanWrite),
            "/proj/.drov/data");
}

TEST(DrovDataDirectoryResolverTest, IsDefaultPathRejectsUnusablePaths) {
  EXPECT_THROW(DrovDataDirectoryResolver::IsDefaultPath(""), std::invalid_argument);
  EXPECT_THROW(DrovDataDirectoryResolver::IsDefaultPath(std::string("a\0b", 3)), std::invalid_argument);
}

TEST(DrovDataOptionsTest, DerivedPathsAndTextForm) {
  DrovDataOptions options{"/d"};
  EXPECT_EQ(options.ToString(),
            "DrovDataOptions { DataDirectory = /d, DatabasePath = /d/drov.db, "
            "ArtifactsDirectory = /d/artifacts }");
  EXPECT_NE(options, DrovDataOptions{"/D"});  // equality is case-sensitive
}

}  // namespace
}  // namespace drov::infrastructure::storage

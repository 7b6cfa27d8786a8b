#include "application/services/trust_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/sha256.h"
#include "infrastructure/system/system_file_system.h"
#include "test_support.h"

namespace drov::application::services {
namespace {

using common::Result;
using common::Unit;
using domain::filters::TrustRecord;
using drov::testing::TempDir;

class FixedRootDetector : public ports::IProjectRootDetector {
 public:
  std::optional<std::string> root;
  std::optional<std::string> Detect(const std::string&) const override { return root; }
};

/// Ticks one second per read, so every grant gets its own time.
class SteppingClock : public ports::IClock {
 public:
  std::chrono::system_clock::time_point UtcNow() const override {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + reads_++));
  }

 private:
  mutable int reads_ = 0;
};

class RecordingStore : public ports::ITrustStore {
 public:
  /// Grants after this many succeed fail like an unwritable database.
  int accept = 1000;
  mutable std::vector<TrustRecord> granted;

  bool IsTrusted(const std::string&, const std::string&, const std::string&) const override {
    return false;
  }
  Result<Unit> Grant(const TrustRecord& record, std::stop_token) const override {
    if (static_cast<int>(granted.size()) >= accept) {
      return Result<Unit>::Fail(common::Error("storage.db_error", "database is locked"));
    }
    granted.push_back(record);
    return Result<Unit>::Ok(Unit{});
  }
  std::vector<TrustRecord> GetAll(std::stop_token) const override { return granted; }
};

class TrustServiceTest : public ::testing::Test {
 protected:
  TrustServiceTest() { detector_.root = temp_.path().string(); }

  std::string FilterDir() const { return (temp_.path() / ".drov" / "filters").string(); }

  std::vector<std::string> GrantedFiles() const {
    std::vector<std::string> files;
    for (const auto& record : store_.granted) files.push_back(record.filter_file_path);
    std::sort(files.begin(), files.end());
    return files;
  }

  TempDir temp_;
  FixedRootDetector detector_;
  infrastructure::system::SystemFileSystem files_;
  SteppingClock clock_;
  RecordingStore store_;
  TrustService service_{store_, detector_, files_, clock_};
};

TEST_F(TrustServiceTest, TrustsEveryJsonFileWithTheHashOfItsBytes) {
  temp_.Write(".drov/filters/a.json", "{\"id\":\"a\"}");
  temp_.Write(".drov/filters/b.json", "{\"id\":\"b\"}\n");
  temp_.Write(".drov/filters/notes.txt", "not a filter");
  temp_.Write(".drov/filters/nested/c.json", "{\"id\":\"c\"}");

  auto report = service_.GrantFilters({});

  ASSERT_TRUE(report.IsOk());
  EXPECT_EQ(report.Value().report, "Trusted 2 filter file(s) in " + FilterDir());
  EXPECT_EQ(report.Value().trusted, 2);
  EXPECT_EQ(GrantedFiles(), (std::vector<std::string>{FilterDir() + "/a.json", FilterDir() + "/b.json"}));
  for (const TrustRecord& record : store_.granted) {
    EXPECT_EQ(record.project_root, temp_.path().string());
    const std::string bytes = drov::testing::ReadFile(record.filter_file_path);
    EXPECT_EQ(record.file_hash, common::Sha256Hex(bytes, /*upper=*/true));
    EXPECT_EQ(record.granted_at.offset_minutes, 0);
  }
  ASSERT_EQ(store_.granted.size(), 2u);
  EXPECT_NE(store_.granted[0].granted_at, store_.granted[1].granted_at);
}

TEST_F(TrustServiceTest, ExplainsWhyNothingWasTrusted) {
  detector_.root.reset();
  EXPECT_EQ(service_.GrantFilters({}).Value().report,
            "No project root detected. Run from inside a git repository.");

  detector_.root = temp_.path().string();
  EXPECT_EQ(service_.GrantFilters({}).Value().report, "No filter directory found at " + FilterDir());

  temp_.Write(".drov/filters/readme.md", "# filters");
  temp_.Write(".drov/filters/sub/x.json", "{}");
  EXPECT_EQ(service_.GrantFilters({}).Value().report, "No filter files found in " + FilterDir());
  EXPECT_EQ(service_.GrantFilters({}).Value().trusted, 0);
  EXPECT_TRUE(store_.granted.empty());
}

TEST_F(TrustServiceTest, AGrantTheStoreRefusesIsAFailureNotATrustedFile) {
  temp_.Write(".drov/filters/a.json", "{}");
  temp_.Write(".drov/filters/b.json", "{}");
  store_.accept = 1;

  auto report = service_.GrantFilters({});

  ASSERT_FALSE(report.IsOk());
  EXPECT_EQ(report.Error().code, "storage.db_error");
  EXPECT_NE(report.Error().message.find("Could not record trust for " + FilterDir() + "/"),
            std::string::npos)
      << report.Error().message;
  EXPECT_NE(report.Error().message.find("database is locked"), std::string::npos);
  EXPECT_EQ(store_.granted.size(), 1u);  // the grant before the failure stays
}

TEST_F(TrustServiceTest, TrustsOnlyWhatARunWouldLoad) {
  namespace fs = std::filesystem;
  TempDir outside;
  outside.Write("far.json", "{}");
  temp_.Write(".drov/filters/ok.json", "{}");
  temp_.Write(".drov/filters/big.json", std::string((2u << 20), ' '));
  fs::create_symlink("/dev/zero", FilterDir() + "/zero.json");
  fs::create_symlink(outside.path() / "far.json", FilterDir() + "/far.json");

  auto report = service_.GrantFilters({});

  ASSERT_TRUE(report.IsOk());
  EXPECT_EQ(GrantedFiles(), std::vector<std::string>{FilterDir() + "/ok.json"});
}

TEST_F(TrustServiceTest, AFilterDirectoryLinkedOutsideTheProjectIsNotTrusted) {
  TempDir outside;
  outside.Write("filters/a.json", "{}");
  std::filesystem::create_directories(temp_.path() / ".drov");
  std::filesystem::create_directory_symlink(outside.path() / "filters", FilterDir());

  auto report = service_.GrantFilters({});

  ASSERT_TRUE(report.IsOk());
  EXPECT_TRUE(store_.granted.empty());
}

TEST_F(TrustServiceTest, StatusIsTheStoresListUnchanged) {
  temp_.Write(".drov/filters/a.json", "{}");
  ASSERT_TRUE(service_.GrantFilters({}).IsOk());
  EXPECT_EQ(service_.GetStatus({}), store_.granted);
}

}  // namespace
}  // namespace drov::application::services

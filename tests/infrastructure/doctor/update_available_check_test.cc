#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "common/cancellation.h"
#include "infrastructure/doctor/drov_checks.h"
#include "infrastructure/updates/update_test_support.h"
#include "test_support.h"

namespace drov::infrastructure::doctor {
namespace {

using application::ports::DoctorCheckResult;
using application::ports::DoctorStatus;
using domain::updates::InstallMetadata;
using domain::updates::UpdateInfo;

UpdateInfo Answer(bool newer) {
  UpdateInfo info;
  info.current_version = "1.0.0+abc";
  info.latest_version = newer ? "1.1.0" : "1.0.0";
  info.is_update_available = newer;
  return info;
}

class FakeUpdateService : public application::ports::IUpdateService {
 public:
  std::optional<UpdateInfo> GetCachedInfo(std::stop_token) const override {
    ++cache_reads;
    return cached;
  }
  common::Result<UpdateInfo> GetUpdateInfo(bool, std::stop_token stop) const override {
    return live(stop);
  }
  std::optional<UpdateInfo> cached;
  std::function<common::Result<UpdateInfo>(std::stop_token)> live = [](std::stop_token) {
    return common::Result<UpdateInfo>::Ok(Answer(false));
  };
  mutable int cache_reads = 0;
};

class FakeMetadataStore : public application::ports::IInstallMetadataStore {
 public:
  InstallMetadata Get(std::stop_token) const override {
    if (broken) throw std::runtime_error("unreadable");
    return metadata;
  }
  void Save(const InstallMetadata&, std::stop_token) const override {}
  InstallMetadata metadata;
  bool broken = false;
};

// Waits until the check's own time limit stops it, as a hanging network would.
common::Result<UpdateInfo> WaitForStop(std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, std::chrono::seconds(20), [] { return false; });
  return common::Result<UpdateInfo>::Fail(
      {"UpdateCheck.NetworkError", "The operation was canceled."});
}

TEST(UpdateAvailableCheckTest, ReportsFromTheCacheTheLiveCheckOrItsFailure) {
  struct Case {
    const char* name;
    std::function<void(drov::testing::FakeUpdateConfig&, FakeUpdateService&, FakeMetadataStore&)>
        arrange;
    DoctorCheckResult expected;
  };
  const Case cases[] = {
      {"checks disabled",
       [](auto& config, auto& service, auto&) {
         config.config.update_check_enabled = false;
         service.cached = Answer(true);
       },
       {"Update", "update checks disabled", DoctorStatus::kOk, std::nullopt}},
      {"fresh cache, apt install",
       [](auto&, auto& service, auto& store) {
         service.cached = Answer(true);
         store.metadata.source = "APT";
         service.live = [](std::stop_token) -> common::Result<UpdateInfo> {
           throw std::logic_error("asked");
         };
       },
       {"Update", "v1.1.0 available (current: v1.0.0+abc)", DoctorStatus::kWarn,
        "Run: `sudo apt update && sudo apt install --only-upgrade drov`"}},
      {"live answer, no source",
       [](auto&, auto& service, auto&) {
         service.live = [](std::stop_token) {
           return common::Result<UpdateInfo>::Ok(Answer(true));
         };
       },
       {"Update", "v1.1.0 available (current: v1.0.0+abc)", DoctorStatus::kWarn,
        "Run: `drov update`"}},
      {"unreadable metadata",
       [](auto&, auto& service, auto& store) {
         service.cached = Answer(true);
         store.broken = true;
       },
       {"Update", "v1.1.0 available (current: v1.0.0+abc)", DoctorStatus::kWarn,
        "Run: `drov update`"}},
      {"up to date",
       [](auto&, auto&, auto&) {},
       {"Update", "up to date (v1.0.0+abc)", DoctorStatus::kOk, std::nullopt}},
      {"broken configuration",
       [](auto& config, auto&, auto&) { config.broken = true; },
       {"Update", "up to date (v1.0.0+abc)", DoctorStatus::kOk, std::nullopt}},
      {"failed check",
       [](auto&, auto& service, auto&) {
         service.live = [](std::stop_token) {
           return common::Result<UpdateInfo>::Fail(
               {"UpdateCheck.HttpError", "GitHub returned 500."});
         };
       },
       {"Update", "check failed", DoctorStatus::kWarn, "GitHub returned 500.\n@OFFLINE@"}},
      {"hanging network",
       [](auto&, auto& service, auto&) { service.live = WaitForStop; },
       {"Update", "check failed", DoctorStatus::kWarn, "The operation was canceled.\n@OFFLINE@"}},
      {"cancelled outside the request",
       [](auto&, auto& service, auto&) {
         service.live = [](std::stop_token) -> common::Result<UpdateInfo> {
           throw common::OperationCanceledError();
         };
       },
       {"Update", "check timed out", DoctorStatus::kWarn, "@OFFLINE@"}},
      {"raised failure",
       [](auto&, auto& service, auto&) {
         service.live = [](std::stop_token) -> common::Result<UpdateInfo> {
           throw std::runtime_error("disk");
         };
       },
       {"Update", "check failed", DoctorStatus::kWarn, "disk\n@OFFLINE@"}},
  };
  // A check that cannot reach the network ends with what clears it on a
  // machine that stays offline: a configuration that switches it off.
  drov::testing::TempDir home;
  drov::testing::HomeOverride home_override(home.path().string());
  const std::string offline =
      "Run: `mkdir -p " + (home.path() / ".drov").string() + " && echo '{\"update_check_enabled\": false}' > " +
      (home.path() / ".drov" / "config.json").string() +
      "` to stop checking while offline (nothing needs doing once the network is back)";
  for (Case c : cases) {
    if (c.expected.detail) {
      const std::size_t at = c.expected.detail->find("@OFFLINE@");
      if (at != std::string::npos) c.expected.detail->replace(at, 9, offline);
    }
    drov::testing::FakeUpdateConfig config;
    FakeUpdateService service;
    FakeMetadataStore store;
    c.arrange(config, service, store);
    UpdateAvailableCheck check(config, store, service, std::chrono::milliseconds(50));
    EXPECT_EQ(check.Run(), c.expected) << c.name;
  }
  // With a configuration file of the user's, the advice names the setting
  // rather than overwrite the file.
  home.Write(".drov/config.json", "{}");
  drov::testing::FakeUpdateConfig config;
  FakeUpdateService service;
  FakeMetadataStore store;
  service.live = [](std::stop_token) {
    return common::Result<UpdateInfo>::Fail({"UpdateCheck.NetworkError", "Could not resolve host"});
  };
  EXPECT_EQ(UpdateAvailableCheck(config, store, service, std::chrono::milliseconds(50)).Run().detail,
            "Could not resolve host\nSet \"update_check_enabled\": false in " +
                (home.path() / ".drov" / "config.json").string() +
                " to stop checking while offline (nothing needs doing once the network is back)");
}

}  // namespace
}  // namespace drov::infrastructure::doctor

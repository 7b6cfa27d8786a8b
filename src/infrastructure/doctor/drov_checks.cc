#include "infrastructure/doctor/drov_checks.h"

#include <sys/utsname.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <thread>

#include "common/cancellation.h"
#include "common/home_directory.h"
#include "common/shell_quote.h"
#include "common/text.h"

namespace drov::infrastructure::doctor {

namespace {

namespace fs = std::filesystem;
using application::ports::DoctorCheckResult;
using application::ports::DoctorStatus;

std::string ExistsText(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error) ? "exists" : "not found";
}

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

/// Requests stop on its source once `limit` has passed, unless destroyed
/// first.
class StopTimer {
 public:
  explicit StopTimer(std::chrono::milliseconds limit)
      : thread_([this, limit](std::stop_token cancelled) {
          std::mutex mutex;
          std::condition_variable_any wake;
          std::unique_lock lock(mutex);
          wake.wait_for(lock, cancelled, limit, [] { return false; });
          if (!cancelled.stop_requested()) source_.request_stop();
        }) {}
  std::stop_token token() const { return source_.get_token(); }

 private:
  std::stop_source source_;
  std::jthread thread_;  // last: joined before the source goes
};

/// The user's configuration file, where the advice below writes.
fs::path UserConfigFile() { return fs::path(common::HomeDirectory()) / ".drov" / "config.json"; }

/// A shell line that writes `json` as the user's configuration file, which
/// does not exist yet.
std::string WriteUserConfigLine(const std::string& json) {
  const fs::path file = UserConfigFile();
  return "mkdir -p " + common::ShellWord(file.parent_path().string()) + " && echo " +
         common::PosixSingleQuote(json) + " > " + common::ShellWord(file.string());
}

/// What clears a release check that cannot reach the network: nothing,
/// unless the machine stays offline; then the check is switched off.
std::string OfflineAdvice() {
  const fs::path file = UserConfigFile();
  const std::string why = " to stop checking while offline (nothing needs doing once the network is back)";
  if (Exists(file)) return "Set \"update_check_enabled\": false in " + file.string() + why;
  return "Run: `" + WriteUserConfigLine("{\"update_check_enabled\": false}") + "`" + why;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

DoctorCheckResult RuntimeVersionCheck::Run() const {
#if defined(__clang__)
  return {"Clang",
          std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__) + "." +
              std::to_string(__clang_patchlevel__),
          DoctorStatus::kOk, std::nullopt};
#else
  return {"GCC",
          std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
              std::to_string(__GNUC_PATCHLEVEL__),
          DoctorStatus::kOk, std::nullopt};
#endif
}

DoctorCheckResult OsCheck::Run() const {
  struct utsname name {};
  if (::uname(&name) != 0) return {"OS", "unknown", DoctorStatus::kOk, std::nullopt};
  return {"OS", std::string(name.sysname) + " " + name.release + " " + name.version,
          DoctorStatus::kOk, std::nullopt};
}

DoctorCheckResult ConfigPathCheck::Run() const {
  const fs::path user = UserConfigFile();
  std::optional<std::string> root = root_detector_.Detect(fs::current_path().string());
  std::string detail = "User:    " + user.string() + " (" + ExistsText(user) + ")\n";
  bool any = Exists(user);
  if (root) {
    const fs::path project = fs::path(*root) / ".drov" / "config.json";
    detail += "Project: " + project.string() + " (" + ExistsText(project) + ")";
    any = any || Exists(project);
  } else {
    detail += "Project: (no project root detected)";
  }
  try {
    config_.Load(std::stop_token());
  } catch (const std::exception& failure) {
    return {"Config Paths", user.string(), DoctorStatus::kFail, std::string(failure.what()) + "\n" + detail};
  }
  if (any) return {"Config Paths", user.string(), DoctorStatus::kOk, detail};
  return {"Config Paths", user.string(), DoctorStatus::kWarn,
          detail + "\nRun: `" + WriteUserConfigLine("{}") +
              "` for settings of your own (nothing needs doing: the defaults apply)"};
}

DoctorCheckResult ProjectRootCheck::Run() const {
  std::optional<std::string> root = root_detector_.Detect(fs::current_path().string());
  if (root) return {"Project Root", *root, DoctorStatus::kOk, std::nullopt};
  return {"Project Root", "not detected", DoctorStatus::kWarn,
          "No .git, .drov, *.sln, *.slnx, or *.csproj found in any parent directory.\n"
          "Nothing needs doing outside a project; run `drov doctor` inside one to check it."};
}

DoctorCheckResult RewriteRegistryCheck::Run() const {
  if (strategy_count_ == 0)
    return {"Registry", "no strategies registered", DoctorStatus::kFail, std::nullopt};
  return {"Registry", std::to_string(strategy_count_) + " strategies", DoctorStatus::kOk,
          std::nullopt};
}

DoctorCheckResult UpdateAvailableCheck::Run() const {
  try {
    try {
      auto config = config_.Load({});
      if (config.IsOk() && !config.Value().update_check_enabled) {
        return {"Update", "update checks disabled", DoctorStatus::kOk, std::nullopt};
      }
    } catch (const common::OperationCanceledError&) {
      throw;
    } catch (const std::exception&) {
      // A configuration that cannot be read does not stop the check.
    }
    if (std::optional<domain::updates::UpdateInfo> cached = update_service_.GetCachedInfo({})) {
      return FromAnswer(*cached);
    }
    StopTimer timer(live_limit_);
    auto answer = update_service_.GetUpdateInfo(false, timer.token());
    if (!answer.IsOk())
      return {"Update", "check failed", DoctorStatus::kWarn, answer.Error().message + "\n" + OfflineAdvice()};
    return FromAnswer(answer.Value());
  } catch (const common::OperationCanceledError&) {
    return {"Update", "check timed out", DoctorStatus::kWarn, OfflineAdvice()};
  } catch (const std::exception& error) {
    return {"Update", "check failed", DoctorStatus::kWarn, std::string(error.what()) + "\n" + OfflineAdvice()};
  }
}

DoctorCheckResult UpdateAvailableCheck::FromAnswer(const domain::updates::UpdateInfo& info) const {
  if (info.is_update_available) {
    return {"Update",
            "v" + info.latest_version + " available (current: v" + info.current_version + ")",
            DoctorStatus::kWarn, UpgradeHint()};
  }
  return {"Update", "up to date (v" + info.current_version + ")", DoctorStatus::kOk, std::nullopt};
}

std::string UpdateAvailableCheck::UpgradeHint() const {
  std::string command = "drov update";
  try {
    std::string source = LowerAscii(metadata_store_.Get({}).source.value_or(""));
    if (source == "homebrew") command = "brew upgrade drov";
    if (source == "winget") command = "winget upgrade drov";
    if (source == "scoop") command = "scoop update drov";
    if (source == "apt") command = "sudo apt update && sudo apt install --only-upgrade drov";
    if (source == "dnf") command = "sudo dnf upgrade drov";
  } catch (const std::exception&) {
    command = "drov update";
  }
  return "Run: `" + command + "`";
}

}  // namespace drov::infrastructure::doctor

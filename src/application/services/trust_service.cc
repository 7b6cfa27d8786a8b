#include "application/services/trust_service.h"

#include <filesystem>

#include "common/sha256.h"

namespace drov::application::services {

using common::Error;
using common::Result;
using domain::filters::TrustRecord;

namespace {

std::string_view AsText(const std::vector<std::uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

common::DateTimeOffset ToOffsetTime(std::chrono::system_clock::time_point utc) {
  return common::DateTimeOffset{std::chrono::floor<common::Ticks>(utc), 0};
}

}  // namespace

Result<TrustGrant> TrustService::GrantFilters(std::stop_token stop) const {
  using Report = Result<TrustGrant>;
  const std::optional<std::string> root =
      project_root_detector_.Detect(std::filesystem::current_path().string());
  if (!root) return Report::Ok({"No project root detected. Run from inside a git repository."});

  const std::string directory = (std::filesystem::path(*root) / ".drov" / "filters").string();
  if (!file_system_.DirectoryExists(directory)) {
    return Report::Ok({"No filter directory found at " + directory});
  }
  const std::vector<std::string> files = file_system_.GetFiles(directory, "*.json", false);
  if (files.empty()) return Report::Ok({"No filter files found in " + directory});

  int count = 0;
  for (const std::string& file : files) {
    // Only what a run would load may be trusted: a regular file of sane size
    // whose real path lies inside the project. The reader warns of the rest.
    const std::optional<std::vector<std::uint8_t>> bytes = file_system_.ReadSettingsFile(file, *root);
    if (!bytes) continue;
    TrustRecord record{*root, file, common::Sha256Hex(AsText(*bytes), /*upper=*/true),
                       ToOffsetTime(clock_.UtcNow())};
    Result<common::Unit> granted = trust_store_.Grant(record, stop);
    if (!granted.IsOk()) {
      return Report::Fail(Error(granted.Error().code, "Could not record trust for " + file +
                                                          ": " + granted.Error().message));
    }
    ++count;
  }
  return Report::Ok({"Trusted " + std::to_string(count) + " filter file(s) in " + directory, count});
}

std::vector<TrustRecord> TrustService::GetStatus(std::stop_token stop) const {
  return trust_store_.GetAll(stop);
}

}  // namespace drov::application::services

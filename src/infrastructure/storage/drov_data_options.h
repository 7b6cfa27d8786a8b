#ifndef DROV_INFRASTRUCTURE_STORAGE_DROV_DATA_OPTIONS_H_
#define DROV_INFRASTRUCTURE_STORAGE_DROV_DATA_OPTIONS_H_

#include <filesystem>
#include <string>

namespace drov::infrastructure::storage {

/// Where per-user data lives: the data directory, the database file and the
/// artifacts directory inside it. Resolved once per process; immutable.
struct DrovDataOptions {
  std::string data_directory;

  std::string DatabasePath() const { return Join("drov.db"); }
  std::string ArtifactsDirectory() const { return Join("artifacts"); }

  /// "DrovDataOptions { DataDirectory = …, DatabasePath = …,
  /// ArtifactsDirectory = … }", for logs and diagnostics.
  std::string ToString() const {
    return "DrovDataOptions { DataDirectory = " + data_directory + ", DatabasePath = " +
           DatabasePath() + ", ArtifactsDirectory = " + ArtifactsDirectory() + " }";
  }

  friend bool operator==(const DrovDataOptions&, const DrovDataOptions&) = default;

 private:
  std::string Join(const char* name) const {
    return (std::filesystem::path(data_directory) / name).string();
  }
};

}  // namespace drov::infrastructure::storage

#endif  // DROV_INFRASTRUCTURE_STORAGE_DROV_DATA_OPTIONS_H_

#ifndef DROV_INFRASTRUCTURE_STORAGE_SQLITE_ARTIFACT_REPOSITORY_H_
#define DROV_INFRASTRUCTURE_STORAGE_SQLITE_ARTIFACT_REPOSITORY_H_

#include <filesystem>
#include <string_view>

#include "application/ports/artifact_repository.h"
#include "infrastructure/storage/drov_data_options.h"
#include "infrastructure/storage/sqlite_schema_initializer.h"

namespace drov::infrastructure::storage {

/// IArtifactRepository: each artifact is a file named by its id (36-character
/// form, no extension) in the data directory's artifacts directory, plus a
/// row of artifact_refs. Artifacts hold whole command outputs, which may
/// carry secrets, so the directory is created 0700 and every file 0600.
///
/// The file is written before its row, so a row always names a complete
/// file; when writing or inserting fails, the file is removed again. Each
/// call passes the schema gate and uses a connection of its own; failures
/// carry "storage." codes.
class SqliteArtifactRepository : public application::ports::IArtifactRepository {
 public:
  SqliteArtifactRepository(DrovDataOptions options, SqliteSchemaInitializer& schema)
      : options_(std::move(options)), schema_(schema) {}

  common::Result<domain::sessions::ArtifactRef> Store(std::string_view content,
                                                      std::string_view mime_type,
                                                      const common::Guid& session_id,
                                                      std::stop_token stop) const override;

  /// A stored id or time that does not parse throws (it is no storage
  /// failure).
  common::Result<std::vector<domain::sessions::ArtifactRef>> ListForSession(
      const common::Guid& session_id, std::stop_token stop) const override;

 private:
  /// Removes the file when it exists; a failure to do so is ignored.
  static void TryDelete(const std::filesystem::path& path) noexcept;
  /// Writes the bytes to a new owner-only file (an existing one is
  /// replaced). Throws std::filesystem::filesystem_error.
  static void WritePrivateFile(const std::filesystem::path& path, std::string_view bytes);
  void InsertRow(const domain::sessions::ArtifactRef& artifact, std::stop_token stop) const;

  const DrovDataOptions options_;
  SqliteSchemaInitializer& schema_;
};

}  // namespace drov::infrastructure::storage

#endif  // DROV_INFRASTRUCTURE_STORAGE_SQLITE_ARTIFACT_REPOSITORY_H_

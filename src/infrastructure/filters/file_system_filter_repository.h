#ifndef DROV_INFRASTRUCTURE_FILTERS_FILE_SYSTEM_FILTER_REPOSITORY_H_
#define DROV_INFRASTRUCTURE_FILTERS_FILE_SYSTEM_FILTER_REPOSITORY_H_

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/ports/file_system.h"
#include "application/ports/i_filter_repository.h"
#include "application/ports/i_trust_store.h"
#include "application/ports/project_root_detector.h"
#include "common/once.h"
#include "domain/filters/compiled_filter_definition.h"
#include "domain/filters/filter_scope.h"

namespace drov::infrastructure::filters {

/// The filters in effect for this process: the built-in table, then the
/// "*.json" filter files of the user (`~/.config/drov/filters`), then those
/// of the current project (`<root>/.drov/filters`) that the trust store
/// accepts for their current bytes. The files are read on first use, once
/// per process (concurrent first callers wait for one read), and shared
/// read-only afterwards; files changed later are seen by the next process.
/// The whole built-in table is built only for GetAll; GetForExecutable
/// builds just the rows of each executable asked for.
///
/// A file that cannot be read, is no valid filter document or holds a
/// pattern that does not compile is skipped without a message; one that is
/// not a regular file of at most 1 MiB, or a project's whose real path lies
/// outside the project, is skipped with a warning; so is a
/// filter directory that cannot be listed, and a project root that cannot be
/// determined leaves the project's filters out.
class FileSystemFilterRepository : public application::ports::IFilterRepository {
 public:
  /// A filter read from a file: compiled, with its scope set to the
  /// directory's, the file's path as listed and the SHA-256 (64 upper-case
  /// hexadecimal digits) of the very bytes it was read from.
  struct LoadedFilter {
    domain::filters::CompiledFilterDefinition definition;
    std::string file_path;
    std::string file_hash;

    friend bool operator==(const LoadedFilter&, const LoadedFilter&) = default;
  };

  /// `home_directory` holds the user's filter directory (none when empty);
  /// the project is the one `working_directory` belongs to. Builds nothing.
  FileSystemFilterRepository(const application::ports::ITrustStore& trust_store,
                             const application::ports::IProjectRootDetector& project_root_detector,
                             const application::ports::IFileSystem& file_system,
                             std::string home_directory, std::string working_directory);

  const std::vector<domain::filters::CompiledFilterDefinition>& GetAll() const override;
  std::vector<const domain::filters::CompiledFilterDefinition*> GetForExecutable(
      std::string_view executable) const override;
  const domain::filters::CompiledFilterDefinition* GetById(
      std::string_view id, std::optional<domain::filters::FilterScope> scope) const override;

  /// The filters of the "*.json" files directly inside `directory`, in
  /// listing order; nothing when the directory is missing or unlistable.
  /// With `root` (a project's), a file whose real path lies outside it is
  /// skipped, whatever link led there.
  static std::vector<LoadedFilter> LoadFromDirectory(
      const application::ports::IFileSystem& file_system, const std::string& directory,
      domain::filters::FilterScope scope, const std::optional<std::string>& root);

 private:
  /// The user's filters, then the project's trusted ones; read once.
  const std::vector<domain::filters::CompiledFilterDefinition>& FileFilters() const;
  std::vector<domain::filters::CompiledFilterDefinition> LoadFiles() const;
  std::optional<std::string> DetectProjectRoot() const;

  const application::ports::ITrustStore& trust_store_;
  const application::ports::IProjectRootDetector& project_root_detector_;
  const application::ports::IFileSystem& file_system_;
  const std::string home_directory_;
  const std::string working_directory_;

  mutable common::OnceFlag files_loaded_;
  mutable std::vector<domain::filters::CompiledFilterDefinition> file_filters_;
  mutable common::OnceFlag loaded_;
  mutable std::vector<domain::filters::CompiledFilterDefinition> filters_;
  mutable std::mutex by_executable_mutex_;
  /// The built-in rows of each executable asked for; a map, so that the
  /// filters keep their addresses as executables are added.
  mutable std::map<std::string, std::vector<domain::filters::CompiledFilterDefinition>, std::less<>>
      built_in_by_executable_;
};

}  // namespace drov::infrastructure::filters

#endif  // DROV_INFRASTRUCTURE_FILTERS_FILE_SYSTEM_FILTER_REPOSITORY_H_

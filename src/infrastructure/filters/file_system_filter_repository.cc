#include "infrastructure/filters/file_system_filter_repository.h"

#include <filesystem>
#include <system_error>

#include "common/log.h"
#include "common/sha256.h"
#include "infrastructure/filters/built_in_filters.h"
#include "infrastructure/filters/filter_json_context.h"
#include "infrastructure/system/system_file_system.h"

namespace drov::infrastructure::filters {

using domain::filters::CompiledFilterDefinition;
using domain::filters::FilterDefinition;
using domain::filters::FilterScope;

namespace {

namespace fs = std::filesystem;

std::string JoinPath(const std::string& base, std::initializer_list<const char*> parts) {
  fs::path path(base);
  for (const char* part : parts) path /= part;
  return path.string();
}

// One file: read once, then parsed and hashed from the same bytes, so the
// trust decision is about exactly what gets applied. Nothing about one file
// may end the load: whatever goes wrong skips that file.
std::optional<FileSystemFilterRepository::LoadedFilter> LoadFile(
    const application::ports::IFileSystem& file_system, const std::string& path,
    FilterScope scope, const std::optional<std::string>& root) {
  try {
    std::optional<std::vector<std::uint8_t>> bytes = file_system.ReadSettingsFile(path, root);
    if (!bytes) return std::nullopt;
    auto read = FilterJsonContext::Read(system::DecodeFileText(*bytes));
    if (!read.IsOk() || !read.Value().has_value()) return std::nullopt;

    FilterDefinition definition = std::move(*read.Value());
    definition.scope = scope;
    auto compiled = BuiltInFilters::Compile(definition);
    if (!compiled.IsOk()) return std::nullopt;

    const std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return FileSystemFilterRepository::LoadedFilter{std::move(compiled).Value(), path,
                                                    common::Sha256Hex(raw, /*upper=*/true)};
  } catch (const std::exception& error) {
    common::Log(common::LogLevel::kDebug, "Drov.Filters",
                "Filter file '" + path + "' skipped: " + error.what());
    return std::nullopt;
  }
}

}  // namespace

FileSystemFilterRepository::FileSystemFilterRepository(
    const application::ports::ITrustStore& trust_store,
    const application::ports::IProjectRootDetector& project_root_detector,
    const application::ports::IFileSystem& file_system, std::string home_directory,
    std::string working_directory)
    : trust_store_(trust_store),
      project_root_detector_(project_root_detector),
      file_system_(file_system),
      home_directory_(std::move(home_directory)),
      working_directory_(std::move(working_directory)) {}

const std::vector<CompiledFilterDefinition>& FileSystemFilterRepository::GetAll() const {
  common::CallOnce(loaded_, [this] {
    std::vector<CompiledFilterDefinition> all = BuiltInFilters::All();
    const std::vector<CompiledFilterDefinition>& files = FileFilters();
    all.insert(all.end(), files.begin(), files.end());
    filters_ = std::move(all);
  });
  return filters_;
}

std::vector<const CompiledFilterDefinition*> FileSystemFilterRepository::GetForExecutable(
    std::string_view executable) const {
  std::vector<const CompiledFilterDefinition*> found;
  {
    std::lock_guard lock(by_executable_mutex_);
    auto built_in = built_in_by_executable_.find(executable);
    if (built_in == built_in_by_executable_.end()) {
      built_in = built_in_by_executable_
                     .emplace(std::string(executable), BuiltInFilters::For(executable))
                     .first;
    }
    for (const CompiledFilterDefinition& filter : built_in->second) found.push_back(&filter);
  }
  for (const CompiledFilterDefinition& filter : FileFilters()) {
    if (filter.AppliesTo(executable)) found.push_back(&filter);
  }
  return found;
}

const std::vector<CompiledFilterDefinition>& FileSystemFilterRepository::FileFilters() const {
  common::CallOnce(files_loaded_, [this] { file_filters_ = LoadFiles(); });
  return file_filters_;
}

const CompiledFilterDefinition* FileSystemFilterRepository::GetById(
    std::string_view id, std::optional<FilterScope> scope) const {
  for (const CompiledFilterDefinition& filter : GetAll()) {
    if (filter.id == id && (!scope || filter.scope == *scope)) return &filter;
  }
  return nullptr;
}

std::vector<FileSystemFilterRepository::LoadedFilter> FileSystemFilterRepository::LoadFromDirectory(
    const application::ports::IFileSystem& file_system, const std::string& directory,
    FilterScope scope, const std::optional<std::string>& root) {
  std::vector<LoadedFilter> loaded;
  if (!file_system.DirectoryExists(directory)) return loaded;
  std::vector<std::string> files;
  try {
    files = file_system.GetFiles(directory, "*.json", /*recursive=*/false);
  } catch (const std::system_error&) {
    return loaded;
  }
  for (const std::string& path : files) {
    if (auto filter = LoadFile(file_system, path, scope, root)) loaded.push_back(std::move(*filter));
  }
  return loaded;
}

std::vector<CompiledFilterDefinition> FileSystemFilterRepository::LoadFiles() const {
  std::vector<CompiledFilterDefinition> all;

  if (!home_directory_.empty()) {
    for (LoadedFilter& user : LoadFromDirectory(
             file_system_, JoinPath(home_directory_, {".config", "drov", "filters"}),
             FilterScope::kUserGlobal, std::nullopt)) {
      all.push_back(std::move(user.definition));
    }
  }

  const std::optional<std::string> root = DetectProjectRoot();
  if (!root) return all;
  for (LoadedFilter& project : LoadFromDirectory(file_system_, JoinPath(*root, {".drov", "filters"}),
                                                 FilterScope::kProjectLocal, *root)) {
    if (trust_store_.IsTrusted(*root, project.file_path, project.file_hash)) {
      all.push_back(std::move(project.definition));
    }
  }
  return all;
}

std::optional<std::string> FileSystemFilterRepository::DetectProjectRoot() const {
  try {
    return project_root_detector_.Detect(working_directory_);
  } catch (const std::system_error&) {
    // A directory on the way up that cannot be listed: without a root the
    // project's filters stay off, which is the safe side.
    return std::nullopt;
  }
}

}  // namespace drov::infrastructure::filters

#include "infrastructure/code_intelligence/system_source_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "common/text.h"
#include "infrastructure/system/regular_file.h"
#include "infrastructure/system/resolved_path.h"
#include "infrastructure/system/system_file_system.h"

namespace drov::infrastructure::code_intelligence {

using application::ports::SourceEntry;
using application::ports::SourceFileInfo;

namespace {

/// What a link leads to: a file inside the root, a directory (left out of
/// the listing, so that links can make no cycle), or nothing usable.
std::optional<SourceEntry::Kind> ClassifyLink(const std::string& path,
                                              const std::optional<std::string>& real_root) {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) return SourceEntry::Kind::kSkipped;  // dangling or looping
  if (S_ISDIR(target.st_mode)) return std::nullopt;
  if (!S_ISREG(target.st_mode)) return SourceEntry::Kind::kSkipped;
  std::optional<std::string> real = system::RealPath(path);
  if (!real || !real_root || !system::IsInsideResolved(*real, *real_root)) {
    return SourceEntry::Kind::kSkipped;
  }
  return SourceEntry::Kind::kFile;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::optional<std::vector<SourceEntry>> SystemSourceTree::List(const std::string& directory,
                                                               const std::string& root) const {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
  if (!dir) return std::nullopt;
  std::string prefix = directory;
  if (!prefix.ends_with('/')) prefix += '/';
  std::optional<std::optional<std::string>> real_root;  // resolved at the first link
  std::vector<SourceEntry> entries;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = prefix + std::string(name);
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (::lstat(path.c_str(), &info) != 0) continue;  // gone since the listing
      type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG
                                          : S_ISLNK(info.st_mode) ? DT_LNK
                                                                  : DT_FIFO;
    }
    SourceEntry::Kind kind;
    std::string skip_reason;
    if (type == DT_DIR) {
      kind = SourceEntry::Kind::kDirectory;
    } else if (type == DT_REG) {
      kind = SourceEntry::Kind::kFile;
    } else if (type == DT_LNK) {
      if (!real_root) real_root = system::RealPath(root);
      std::optional<SourceEntry::Kind> target = ClassifyLink(path, *real_root);
      if (!target) continue;
      kind = *target;
      if (kind == SourceEntry::Kind::kSkipped) skip_reason = "link";
    } else {
      kind = SourceEntry::Kind::kSkipped;
      skip_reason = "special-file";
    }
    // Paths travel as text in the store and the JSON documents.
    if (!common::IsValidUtf8(name)) {
      if (kind == SourceEntry::Kind::kDirectory) continue;
      kind = SourceEntry::Kind::kSkipped;
      skip_reason = "name";
    }
    entries.push_back({std::move(path), std::string(name), kind, std::move(skip_reason)});
  }
  return entries;
}

bool SystemSourceTree::IsDirectory(const std::string& path) const {
  struct stat info {};
  return path.find('\0') == std::string::npos && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<SourceFileInfo> SystemSourceTree::Stat(const std::string& path) const {
  struct stat info {};
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0 ||
      !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  int64_t mtime_ms = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
  return SourceFileInfo{static_cast<int64_t>(info.st_size), mtime_ms};
}

std::optional<std::string> SystemSourceTree::ReadText(const std::string& path, const std::string& root,
                                                      size_t max_bytes) const {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  system::RegularFileRead read = system::ReadRegularFile(path, max_bytes, root);
  if (read.status != system::RegularFileStatus::kRead) return std::nullopt;
  return system::DecodeFileText(read.bytes);
}

}  // namespace drov::infrastructure::code_intelligence

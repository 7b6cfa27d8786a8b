#include "infrastructure/mcp/tools/project_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "infrastructure/system/regular_file.h"
#include "infrastructure/system/resolved_path.h"

namespace drov::infrastructure::mcp::tools {

namespace fs = std::filesystem;

namespace {

std::string_view WithoutTrailingSeparators(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

/// True when `path` is a link whose target is a regular file inside
/// `real_root`.
bool IsFileLinkInside(const std::string& path, const std::optional<std::string>& real_root) {
  if (!real_root) return false;
  std::optional<std::string> real = system::RealPath(path);
  struct stat info {};
  return real && ::stat(real->c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         system::IsInsideResolved(*real, *real_root);
}

struct WalkContext {
  std::optional<std::string> real_root;
  const PrivateDirectories& private_directories;
  /// The private directories as the walk spells them.
  std::vector<std::string> pruned;
};

/// Walks one directory; false when `visit` ended the walk.
bool WalkDirectory(const fs::path& directory, const WalkContext& context,
                   const std::function<bool(const std::string&)>& visit) {
  struct Entry {
    std::string name;
    fs::file_type type;
  };
  std::vector<Entry> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    std::error_code ignored;
    entries.push_back({entry.path().filename().string(), entry.symlink_status(ignored).type()});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  for (const Entry& entry : entries) {
    const fs::path path = directory / entry.name;
    switch (entry.type) {
      case fs::file_type::directory:
        if (IsExcludedDirectoryName(entry.name)) continue;
        if (std::find(context.pruned.begin(), context.pruned.end(), path.string()) != context.pruned.end()) continue;
        if (!WalkDirectory(path, context, visit)) return false;
        break;
      case fs::file_type::regular:
        if (!visit(path.string())) return false;
        break;
      case fs::file_type::symlink:
        if (IsFileLinkInside(path.string(), context.real_root) &&
            !context.private_directories.HoldPath(path.string()) && !visit(path.string())) {
          return false;
        }
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

std::string ToolProjectRoot(const application::ports::IProjectRootDetector& detector) {
  const std::string current = fs::current_path().string();
  return FullPathUnder(detector.Detect(current).value_or(current), current);
}

std::string FullPathUnder(std::string_view path, std::string_view root) {
  fs::path full = fs::path(root) / fs::path(path);  // an absolute path replaces the root
  std::string text = full.lexically_normal().string();
  return std::string(WithoutTrailingSeparators(text));
}

std::string RelativeToRoot(std::string_view path, std::string_view root) {
  return fs::path(path).lexically_relative(fs::path(root)).string();
}

bool IsWithinRoot(std::string_view target, std::string_view root) {
  root = WithoutTrailingSeparators(root);
  return system::IsInsideResolved(target, root.empty() ? "/" : root);
}

bool StaysWithinRoot(const std::string& target, const std::string& root) {
  return IsWithinRoot(target, root) && system::IsInsideDirectory(target, root);
}

bool IsExcludedDirectoryName(std::string_view name) {
  return name == ".git" || name == "node_modules" || name == "bin" || name == "obj";
}

PrivateDirectories::PrivateDirectories(const std::vector<std::string>& directories) {
  for (const std::string& directory : directories) {
    if (directory.empty()) continue;
    real_.push_back(system::RealPath(directory).value_or(FullPathUnder(directory, fs::current_path().string())));
  }
}

bool PrivateDirectories::Hold(std::string_view real) const {
  for (const std::string& directory : real_) {
    if (IsWithinRoot(real, directory)) return true;
  }
  return false;
}

bool PrivateDirectories::HoldPath(const std::string& target) const {
  if (real_.empty()) return false;
  return Hold(system::RealPath(target).value_or(target));
}

std::vector<std::string> PrivateDirectories::Below(const std::string& root) const {
  std::vector<std::string> below;
  const std::optional<std::string> real_root = system::RealPath(root);
  if (!real_root) return below;
  for (const std::string& directory : real_) {
    if (directory != *real_root && IsWithinRoot(directory, *real_root)) {
      below.push_back(FullPathUnder(RelativeToRoot(directory, *real_root), root));
    }
  }
  return below;
}

void WalkProjectFiles(const std::string& directory, const std::string& root,
                      const std::function<bool(const std::string& path)>& visit,
                      const PrivateDirectories& private_directories) {
  if (private_directories.HoldPath(directory)) return;
  const WalkContext context{system::RealPath(root), private_directories, private_directories.Below(root)};
  WalkDirectory(fs::path(directory), context, visit);
}

void ForEachLine(const std::string& path, const std::string& root,
                 const std::function<bool(std::string_view line)>& visit) {
  auto fail = [&](int error) {
    throw fs::filesystem_error("Could not read file", fs::path(path),
                               std::error_code(error, std::generic_category()));
  };
  const std::optional<std::string> real = system::RealPath(path);
  const std::optional<std::string> real_root = system::RealPath(root);
  if (!real || !real_root) fail(errno);
  const int fd = system::OpenBeneath(*real, *real_root);
  if (fd < 0) fail(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) fail(errno);
  if (!S_ISREG(info.st_mode)) fail(EINVAL);
  std::string line;
  char buffer[65536];
  while (true) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (count == 0) break;
    std::string_view chunk(buffer, static_cast<std::size_t>(count));
    auto keep = [&](std::string_view piece) {
      line.append(piece.substr(0, kMaxScannedLineBytes - std::min(line.size(), kMaxScannedLineBytes)));
    };
    for (std::size_t end; (end = chunk.find('\n')) != std::string_view::npos;) {
      keep(chunk.substr(0, end));
      if (!visit(line)) return;
      line.clear();
      chunk.remove_prefix(end + 1);
    }
    keep(chunk);
  }
  visit(line);
}

}  // namespace drov::infrastructure::mcp::tools

#include "infrastructure/system/resolved_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace drov::infrastructure::system {

namespace {

// Linux's own limit on links followed in one lookup (ELOOP past it).
constexpr int kMaxLinks = 40;

// Splits a path into its components, dropping empty ones and ".".
void PushComponents(std::string_view path, std::vector<std::string>& pending) {
  // Pushed in reverse, so that the next component is at the back.
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = slash + 1;
  }
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back(std::move(*it));
}

void DropLastComponent(std::string& resolved) {
  const std::size_t slash = resolved.rfind('/');
  resolved.resize(slash == 0 ? 1 : slash);
}

std::optional<std::string> ReadLink(const std::string& path) {
  std::string target(256, '\0');
  while (true) {
    const ssize_t count = ::readlink(path.c_str(), target.data(), target.size());
    if (count < 0) return std::nullopt;
    if (static_cast<std::size_t>(count) < target.size()) {
      target.resize(static_cast<std::size_t>(count));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace

std::optional<std::string> ResolvePath(std::string_view path, std::string_view base) {
  if (path.empty()) return std::nullopt;
  std::string joined;
  if (!path.starts_with('/')) {
    // The base is resolved the same way, as the kernel resolves a working
    // directory given by its text.
    if (!base.starts_with('/')) return std::nullopt;
    joined.append(base).append("/");
  }
  joined.append(path);
  std::vector<std::string> pending;
  PushComponents(joined, pending);
  std::string resolved = "/";
  bool missing = false;  // a component did not exist: the rest is kept as written
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == "..") {
      // Below a part that does not exist the kernel would fail.
      if (missing) return std::nullopt;
      DropLastComponent(resolved);
      continue;
    }
    std::string next = resolved == "/" ? "/" + part : resolved + "/" + part;
    if (missing) {
      resolved = std::move(next);
      continue;
    }
    struct stat info {};
    if (::lstat(next.c_str(), &info) != 0) {
      // A name too long for the file system names nothing there either.
      if (errno != ENOENT && errno != ENAMETOOLONG) return std::nullopt;
      missing = true;
      resolved = std::move(next);
      continue;
    }
    if (S_ISLNK(info.st_mode)) {
      if (++links > kMaxLinks) return std::nullopt;
      std::optional<std::string> target = ReadLink(next);
      if (!target || target->empty()) return std::nullopt;
      if (target->starts_with('/')) resolved = "/";
      PushComponents(*target, pending);
      continue;
    }
    if (!S_ISDIR(info.st_mode) && !pending.empty()) {
      // Only ".." could follow a file, and the kernel refuses that too.
      return std::nullopt;
    }
    resolved = std::move(next);
  }
  return resolved;
}

bool IsInsideResolved(std::string_view resolved_path, std::string_view resolved_root) {
  if (resolved_root == "/") return resolved_path.starts_with('/');
  return resolved_path == resolved_root ||
         (resolved_path.starts_with(resolved_root) && resolved_path.size() > resolved_root.size() &&
          resolved_path[resolved_root.size()] == '/');
}

bool IsInsideDirectory(std::string_view path, std::string_view folder, std::string_view base) {
  const std::optional<std::string> resolved_folder = ResolvePath(folder, base);
  if (!resolved_folder) return false;
  const std::optional<std::string> resolved_path = ResolvePath(path, base);
  return resolved_path && IsInsideResolved(*resolved_path, *resolved_folder);
}

}  // namespace drov::infrastructure::system

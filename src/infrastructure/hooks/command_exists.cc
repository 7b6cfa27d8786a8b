#include "infrastructure/hooks/command_exists.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "common/text.h"

namespace drov::infrastructure::hooks {

namespace {

bool IsFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool CommandExists(std::string_view name) {
  const char* path = std::getenv("PATH");
  return path != nullptr && CommandExistsOnPath(name, path);
}

bool CommandExistsOnPath(std::string_view name, std::string_view path_variable) {
  if (common::IsNullOrWhiteSpace(path_variable)) return false;
  size_t start = 0;
  while (start <= path_variable.size()) {
    size_t end = path_variable.find(':', start);
    if (end == std::string_view::npos) end = path_variable.size();
    std::string_view entry = path_variable.substr(start, end - start);
    if (!entry.empty()) {
      std::string candidate(entry);
      if (candidate.back() != '/') candidate += '/';
      candidate.append(name);
      if (IsFile(candidate)) return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace drov::infrastructure::hooks

#include "infrastructure/hooks/claude_agent_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace drov::infrastructure::hooks {

namespace {

// A command line longer than this is not read: the process counts as
// unreadable. An option the agent honours may stand anywhere in it (a
// `--disallowedTools` after 260 KiB of other options still applies), so a
// command line read in part would hide rules.
constexpr std::size_t kMaxProcFileBytes = 256 * 1024;

std::optional<std::string> ReadProcFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 || text.size() + static_cast<std::size_t>(n) > kMaxProcFileBytes) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

std::string_view BaseName(std::string_view path) { return path.substr(path.find_last_of('/') + 1); }

bool IsClaudeProgram(std::string_view path) {
  const std::string_view name = BaseName(path);
  if (name == "claude" || name == "claude.exe") return true;
  // The native installer keeps each release as ".../claude/versions/<version>".
  const std::size_t versions = path.rfind("/claude/versions/");
  return versions != std::string_view::npos && path.find('/', versions + 17) == std::string_view::npos;
}

bool IsScriptHost(std::string_view path) {
  const std::string_view name = BaseName(path);
  return name == "node" || name == "nodejs" || name == "bun";
}

bool IsClaudeScript(std::string_view path) {
  return BaseName(path) == "claude" || path.ends_with("/@anthropic-ai/claude-code/cli.js");
}

}  // namespace

std::optional<ProcessRecord> ReadProcProcess(int pid) {
  const std::string directory = "/proc/" + std::to_string(pid);
  std::optional<std::string> stat = ReadProcFile(directory + "/stat");
  std::optional<std::string> cmdline = ReadProcFile(directory + "/cmdline");
  if (!stat || !cmdline) return std::nullopt;
  // "pid (name) state ppid ...": the name may hold blanks and parentheses,
  // so the fields after it are counted from its last ")".
  const std::size_t close = stat->rfind(')');
  if (close == std::string::npos || close + 4 >= stat->size()) return std::nullopt;
  const char* fields = stat->c_str() + close + 2;  // the state letter
  char* end = nullptr;
  const long parent = std::strtol(fields + 1, &end, 10);
  if (end == fields + 1) return std::nullopt;
  ProcessRecord record;
  record.parent = static_cast<int>(parent);
  std::size_t start = 0;
  while (start < cmdline->size()) {
    std::size_t stop = cmdline->find('\0', start);
    if (stop == std::string::npos) stop = cmdline->size();
    record.argv.emplace_back(*cmdline, start, stop - start);
    start = stop + 1;
  }
  return record;
}

std::string ReadProcWorkingDirectory(int pid) {
  char buffer[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/cwd";
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::optional<std::vector<std::string>> ClaudeArguments(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::nullopt;
  if (IsClaudeProgram(argv[0])) return std::vector<std::string>(argv.begin() + 1, argv.end());
  if (argv.size() >= 2 && IsScriptHost(argv[0])) {
    // The host's own options come before the script.
    std::size_t script = 1;
    while (script < argv.size() && argv[script].starts_with("-")) ++script;
    if (script < argv.size() && IsClaudeScript(argv[script])) {
      return std::vector<std::string>(argv.begin() + static_cast<std::ptrdiff_t>(script) + 1, argv.end());
    }
  }
  return std::nullopt;
}

std::optional<ClaudeLaunch> FindClaudeLaunch(int pid, const ProcessReader& read,
                                             const std::function<std::string(int)>& read_cwd, int max_levels) {
  for (int level = 0; level < max_levels && pid > 1; ++level) {
    std::optional<ProcessRecord> record = read(pid);
    if (!record) return std::nullopt;
    if (std::optional<std::vector<std::string>> arguments = ClaudeArguments(record->argv)) {
      return ClaudeLaunch{std::move(*arguments), read_cwd(pid)};
    }
    pid = record->parent;
  }
  return std::nullopt;
}

}  // namespace drov::infrastructure::hooks

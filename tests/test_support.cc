#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "infrastructure/project_root/git_project_root_detector.h"

extern char** environ;

namespace drov::testing {

namespace {

/// One folder per run of the test binary for every temporary file of its
/// tests and of the programs they start (TMPDIR points there, and children
/// inherit it): a test leaves the machine's /tmp as it found it, and an
/// agent's sandbox made in TMPDIR stays inside the run. The folder is made
/// where nothing above it is a project (no `.git`, `.drov`, `*.sln`…
/// there), so tests that walk up for a project root find only what they
/// made, whatever other runs left in /tmp.
class PrivateTemporaryRoot {
 public:
  PrivateTemporaryRoot() {
    std::vector<std::string> bases;
    if (const char* given = std::getenv("TMPDIR"); given != nullptr && *given != '\0') bases.emplace_back(given);
    bases.insert(bases.end(), {"/tmp", "/var/tmp", "/dev/shm"});
    const infrastructure::project_root::GitProjectRootDetector detector;
    std::string chosen;
    for (const std::string& base : bases) {
      std::error_code error;
      if (!std::filesystem::is_directory(base, error) || ::access(base.c_str(), W_OK | X_OK) != 0) continue;
      try {
        if (detector.Detect(base)) continue;
      } catch (const std::exception&) {
        continue;
      }
      chosen = base;
      break;
    }
    // With every candidate under a project, /tmp still serves the tests
    // that do not walk up.
    if (chosen.empty()) chosen = "/tmp";
    std::string pattern = (std::filesystem::path(chosen) / "drov-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed under " + chosen);
    path_ = std::filesystem::canonical(pattern);
    ::setenv("TMPDIR", path_.c_str(), 1);
  }
  ~PrivateTemporaryRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::filesystem::path path_;
};

const PrivateTemporaryRoot kTemporaryRoot;

}  // namespace

const char* DrovBinaryPath() { return DROV_BINARY_PATH; }
const char* FixturesPath() { return DROV_FIXTURES_PATH; }
const char* TestToolsPath() { return DROV_TEST_TOOLS_PATH; }
const char* ArgvPrinterPath() { return DROV_ARGV_PRINTER_PATH; }
const char* PlanRunnerPath() { return DROV_PLAN_RUNNER_PATH; }
const char* PeersPath() { return DROV_PEERS_PATH; }

std::vector<std::string> BuildEnvironment(
    const std::map<std::string, std::optional<std::string>>& overrides) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : overrides) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

DefaultSignals::DefaultSignals() {
  posix_spawnattr_init(&attributes_);
  sigset_t none;
  sigemptyset(&none);
  sigset_t stopping;
  sigemptyset(&stopping);
  for (int signal : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&stopping, signal);
  posix_spawnattr_setsigmask(&attributes_, &none);
  posix_spawnattr_setsigdefault(&attributes_, &stopping);
  posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

DefaultSignals::~DefaultSignals() { posix_spawnattr_destroy(&attributes_); }

ProcessRun RunProcess(const RunSpec& spec) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  if (!spec.cwd.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());
  }
  std::vector<std::string> env = BuildEnvironment(spec.env);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = spec.argv;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const DefaultSignals signals;
  int rc = posix_spawnp(&pid, argv[0], &actions, signals.get(), argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    throw std::runtime_error(std::string("spawn failed: ") + std::strerror(rc));
  }

  ProcessRun run;
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (spec.stdin_text.empty()) {
    close(in_fd);
    in_fd = -1;
  } else {
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  int fds[2] = {out_pipe[0], err_pipe[0]};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0 || in_fd >= 0) {
    pollfd pfd[3];
    int n = 0;
    int map[3];
    for (int i = 0; i < 2; ++i) {
      if (fds[i] >= 0) {
        pfd[n] = {fds[i], POLLIN, 0};
        map[n++] = i;
      }
    }
    if (in_fd >= 0) {
      pfd[n] = {in_fd, POLLOUT, 0};
      map[n++] = 2;
    }
    if (poll(pfd, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < n; ++k) {
      if (pfd[k].revents == 0) continue;
      int i = map[k];
      if (i == 2) {
        ssize_t w = write(in_fd, spec.stdin_text.data() + written, spec.stdin_text.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 && errno != EAGAIN) written = spec.stdin_text.size();
        if (written >= spec.stdin_text.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      ssize_t r = read(fds[i], buffer, sizeof buffer);
      if (r > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        close(fds[i]);
        fds[i] = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

ProcessRun RunDrov(std::vector<std::string> args, RunSpec spec) {
  // A test must never read or write the real user's ~/.drov: unless the test
  // chose them, HOME and the data directory point into one sandbox per run
  // of the test binary.
  // A test that chose HOME keeps its data under that HOME.
  static const TempDir sandbox;
  if (!spec.env.count("DROV_STORAGE_PATH")) {
    if (spec.env.count("HOME")) {
      spec.env["DROV_STORAGE_PATH"] = std::nullopt;
    } else {
      spec.env["DROV_STORAGE_PATH"] = (sandbox.path() / ".drov").string();
    }
  }
  if (!spec.env.count("HOME")) spec.env["HOME"] = sandbox.path().string();
  spec.argv.clear();
  spec.argv.push_back(DROV_BINARY);
  for (auto& a : args) spec.argv.push_back(std::move(a));
  return RunProcess(spec);
}

TempDir::TempDir() {
  // Short: the run's own temporary folder already names Drov, and some
  // tables print a path whole only up to 38 characters.
  std::string tmpl = (std::filesystem::temp_directory_path() / "t-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = std::filesystem::canonical(tmpl);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& relative, const std::string& content) const {
  auto target = path_ / relative;
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary);
  out << content;
  return target;
}

std::filesystem::path MakeStandIns(const std::filesystem::path& folder, const std::vector<std::string>& programs) {
  std::filesystem::create_directories(folder);
  for (const std::string& program : programs) {
    std::error_code ignored;
    std::filesystem::create_symlink("/bin/true", folder / program, ignored);
  }
  return folder;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::filesystem::path Fixture(const std::string& relative) {
  return std::filesystem::path(DROV_FIXTURES) / relative;
}

}  // namespace drov::testing

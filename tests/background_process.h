#ifndef DROV_TESTS_BACKGROUND_PROCESS_H_
#define DROV_TESTS_BACKGROUND_PROCESS_H_

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace drov::testing {

/// A peer program (a TLS server, a stub) running while a test needs it. Its
/// standard output and error go to a log file, which the test reads to learn
/// e.g. the port it listens on; standard input is /dev/null. The destructor
/// stops the process by its id and reaps it.
class BackgroundProcess {
 public:
  /// `env` sets (value) or removes (nullopt) variables of the test's own
  /// environment for the process.
  BackgroundProcess(std::vector<std::string> argv, const std::filesystem::path& log,
                    const std::map<std::string, std::optional<std::string>>& env = {})
      : log_(log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> variables = BuildEnvironment(env);
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    const DefaultSignals signals;
    int rc = posix_spawnp(&pid_, args[0], &actions, signals.get(), args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("could not start " + argv[0]);
  }

  ~BackgroundProcess() {
    if (reaped_) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  /// The first log line that starts with `prefix`, waiting up to `limit`
  /// for it; nullopt when it does not come (or the process ended).
  std::optional<std::string> WaitForLine(const std::string& prefix,
                                         std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
      if (!reaped_ && ::waitpid(pid_, nullptr, WNOHANG) == pid_) reaped_ = true;
      std::ifstream in(log_);
      std::string line;
      while (std::getline(in, line)) {
        if (line.starts_with(prefix)) return line;
      }
      if (reaped_ || std::chrono::steady_clock::now() >= end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  pid_t pid() const { return pid_; }

  void Signal(int signal) const {
    if (!reaped_) ::kill(pid_, signal);
  }

  /// The exit code (128 + the signal when one ended it) once the process
  /// ends within `limit`; nullopt when it is still running then.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit) const {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }

  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
  mutable bool reaped_ = false;
};

}  // namespace drov::testing

#endif  // DROV_TESTS_BACKGROUND_PROCESS_H_

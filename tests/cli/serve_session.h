#ifndef DROV_TESTS_CLI_SERVE_SESSION_H_
#define DROV_TESTS_CLI_SERVE_SESSION_H_

// A `drov serve` process a test talks to line by line while it runs, for
// what a whole-input run cannot show: answers that arrive while other calls
// are still running, and cancellation.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace drov::testing {

class ServeSession {
 public:
  /// Starts `drov serve` with `args` in `cwd`, with HOME and the data
  /// directory set to `data`, and completes the initialize handshake.
  ServeSession(const std::filesystem::path& cwd, const std::filesystem::path& data,
               const std::vector<std::string>& args = {}) {
    int in_pipe[2];
    int out_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<std::string> argv_text = {DROV_BINARY, "serve"};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry(*e);
      vars[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
    }
    vars["HOME"] = data.string();
    vars["DROV_STORAGE_PATH"] = (data / ".drov").string();
    std::vector<std::string> env_text;
    for (const auto& [name, value] : vars) env_text.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    const DefaultSignals signals;
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, signals.get(), argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    in_ = in_pipe[1];
    out_ = out_pipe[0];
    if (rc != 0) throw std::runtime_error("cannot start drov serve");
    Send({{"jsonrpc", "2.0"},
          {"id", 0},
          {"method", "initialize"},
          {"params",
           {{"protocolVersion", "2025-06-18"},
            {"capabilities", nlohmann::json::object()},
            {"clientInfo", {{"name", "t"}, {"version", "1"}}}}}});
    if (!AnswerTo(0)) throw std::runtime_error("no initialize answer");
    Send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
  }

  ServeSession(const ServeSession&) = delete;
  ServeSession& operator=(const ServeSession&) = delete;

  /// Closes the input and waits for the server to end; kills it by its id
  /// when it does not within a few seconds.
  ~ServeSession() {
    if (in_ >= 0) ::close(in_);
    if (exited_) {
      ::close(out_);
      return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        break;
      }
      ::usleep(10'000);
    }
    ::close(out_);
  }

  pid_t pid() const { return pid_; }

  /// Ends the server's input, as a client that goes away does.
  void CloseInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

  /// True when the server has ended within `limit` (it is reaped then).
  bool WaitForExit(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        exited_ = true;
        return true;
      }
      ::usleep(5'000);
    }
    return false;
  }

  void Send(const nlohmann::json& message) {
    const std::string line = message.dump() + "\n";
    size_t written = 0;
    while (written < line.size()) {
      const ssize_t n = ::write(in_, line.data() + written, line.size() - written);
      if (n <= 0) throw std::runtime_error("write to drov serve failed");
      written += static_cast<size_t>(n);
    }
  }

  /// Sends a tools/call request.
  void Call(int id, const std::string& tool, const nlohmann::json& arguments) {
    Send({{"jsonrpc", "2.0"},
          {"id", id},
          {"method", "tools/call"},
          {"params", {{"name", tool}, {"arguments", arguments}}}});
  }

  void Cancel(int id) {
    Send({{"jsonrpc", "2.0"},
          {"method", "notifications/cancelled"},
          {"params", {{"requestId", id}}}});
  }

  /// The answer to request `id`, waiting up to `limit`; answers to other
  /// requests that arrive meanwhile are kept for later.
  std::optional<nlohmann::json> AnswerTo(
      int id, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (true) {
      if (auto kept = answers_.find(id); kept != answers_.end()) {
        nlohmann::json answer = kept->second;
        answers_.erase(kept);
        return answer;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadMore(static_cast<int>(left.count()))) return std::nullopt;
    }
  }

  /// The text of the answer to tool call `id`; empty when none came.
  std::string TextOf(int id, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto answer = AnswerTo(id, limit);
    if (!answer || !answer->contains("result")) return "";
    return (*answer)["result"]["content"][0]["text"].get<std::string>();
  }

 private:
  /// Reads what is there (waiting up to `wait_ms`) and files complete lines
  /// by id. False when nothing more can come in time.
  bool ReadMore(int wait_ms) {
    pollfd fd{out_, POLLIN, 0};
    if (::poll(&fd, 1, wait_ms) <= 0) return false;
    char buffer[65536];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
    size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
      nlohmann::json message = nlohmann::json::parse(pending_.substr(0, end));
      pending_.erase(0, end + 1);
      if (message.contains("id") && message["id"].is_number_integer())
        answers_[message["id"].get<int>()] = message;
    }
    return true;
  }

  pid_t pid_ = -1;
  bool exited_ = false;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
  std::map<int, nlohmann::json> answers_;
};

}  // namespace drov::testing

#endif  // DROV_TESTS_CLI_SERVE_SESSION_H_

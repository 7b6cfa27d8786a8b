/*
 * Starts a server program with its three standard streams on pipes and later ends it. The
 * constructor builds the pipes, signal settings and argument arrays, spawns the child, then moves
 * the parent's pipe ends into members that the destructor closes. Stop escalates from closing the
 * input to SIGTERM to SIGKILL, using WaitForExit between the steps. Whichever of the two reaps the
 * child sets `reaped_`, after which its pid is not signalled again.
 */
#include "infrastructure/mcp/client/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "infrastructure/mcp/client/mcp_client.h"


namespace drov::infrastructure::mcp::client {
namespace {

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

/// Pipe ends for the child: the parent's end is close-on-exec; the child's
/// end is handed over by dup2 in the spawn actions and closed afterwards.
struct Pipe {
  // -1 marks an end that is closed or handed over, so the destructor skips it.
  int fds[2] = {-1, -1};
  Pipe() {
    if (::pipe2(fds, O_CLOEXEC) != 0) throw McpClientError(std::string("pipe: ") + std::strerror(errno));
  }
  ~Pipe() {
    CloseFd(fds[0]);
    CloseFd(fds[1]);
  }
};

}  // namespace

std::vector<std::string> ChildProcess::ServerEnvironment(
    const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::pair<std::string, std::string>> variables;
  for (const char* name : {"HOME", "LOGNAME", "PATH", "SHELL", "TERM", "USER"}) {
    const char* value = std::getenv(name);
    // A function exported by a shell ("() {...") is never passed on.
    if (value != nullptr && std::strncmp(value, "()", 2) != 0) variables.emplace_back(name, value);
  }
  for (const auto& [name, value] : extra) {
    // Replaces in place, so a name appears once: an inherited PATH=/bin and an extra PATH=/opt
    // give the single entry PATH=/opt, at the inherited position.
    auto same = std::find_if(variables.begin(), variables.end(), [&](const auto& v) { return v.first == name; });
    if (same != variables.end()) {
      same->second = value;
    } else {
      variables.emplace_back(name, value);
    }
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  return entries;
}

ChildProcess::ChildProcess(const std::string& command, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment) {
  // A server that goes away must fail the write to its input, not end Drov.
  ::signal(SIGPIPE, SIG_IGN);
  Pipe in;
  Pipe out;
  Pipe err;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  ::posix_spawnattr_init(&attributes);
  ::posix_spawn_file_actions_init(&actions);
  // A spawned child would otherwise inherit the calling thread's signal mask, and a blocked
  // SIGTERM would make the gentle stop useless.
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t defaults;
  // Ignored signals stay ignored across exec, so the SIGPIPE setting above would reach the server
  // without this reset. SIGKILL and SIGSTOP are left out because their action cannot be changed.
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  ::posix_spawnattr_setsigmask(&attributes, &empty);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawn_file_actions_adddup2(&actions, in.fds[0], STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, out.fds[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, err.fds[1], STDERR_FILENO);

  std::vector<std::string> argv_texts;
  argv_texts.push_back(command);
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once `argv_texts` is complete: growing it later could move the strings
  // and leave them dangling.
  for (auto& text : argv_texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  std::vector<std::string> environment_texts = environment;
  std::vector<char*> envp;
  for (auto& text : environment_texts) envp.push_back(text.data());
  envp.push_back(nullptr);

  // posix_spawnp looks the program up on Drov's own PATH.
  int rc = ::posix_spawnp(&pid_, command.c_str(), &actions, &attributes, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  // posix_spawnp returns the error number itself, so errno is not consulted. On this throw the
  // Pipe destructors close all six ends.
  if (rc != 0) {
    pid_ = -1;
    throw McpClientError("Cannot start '" + command + "': " + std::strerror(rc) + ".");
  }
  // Setting each taken end to -1 keeps ~Pipe from closing it. The child's ends do close here at
  // return; a write end kept open in Drov would hide the end of the server's output.
  stdin_fd_ = in.fds[1];
  in.fds[1] = -1;
  stdout_fd_ = out.fds[0];
  out.fds[0] = -1;
  stderr_fd_ = err.fds[0];
  err.fds[0] = -1;
}

ChildProcess::~ChildProcess() {
  Stop(std::chrono::milliseconds(0));
  CloseFd(stdout_fd_);
  CloseFd(stderr_fd_);
}

void ChildProcess::Stop(std::chrono::milliseconds grace, bool await_end_of_input) {
  CloseFd(stdin_fd_);
  // Also guards the negated pid below: once reaped, the number may belong to an unrelated process
  // group.
  if (pid_ <= 0 || reaped_) return;
  // With a grace of 2 s, SIGTERM comes after about 2 s and SIGKILL after about 4 s. With a grace
  // of 0, as from the destructor, both signals go out back to back.
  if (await_end_of_input && grace.count() > 0 && WaitForExit(grace)) return;
  ::kill(-pid_, SIGTERM);
  if (grace.count() > 0 && WaitForExit(grace)) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
}

// Polls every 10 ms and checks at least once, even with a limit of 0. True means the child is
// reaped and its group killed; false leaves both untouched.
bool ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Seen without reaping, so the group id cannot be reused before the
    // group is killed: whatever the server left behind in it goes too.
    siginfo_t info{};
    int rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    // With WNOHANG, a child still running gives rc 0 and si_pid 0, hence the pid comparison. An
    // error other than EINTR means there is nothing left to wait for and counts as exited.
    if ((rc == 0 && info.si_pid == pid_) || (rc < 0 && errno != EINTR)) {
      ::kill(-pid_, SIGKILL);
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      reaped_ = true;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace drov::infrastructure::mcp::client

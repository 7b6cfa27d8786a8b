// How `drov hook` meets SIGINT, SIGTERM and SIGHUP while it waits for its
// payload: the read is cancelled and reported, and the agent still gets exit
// code 0.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

extern char** environ;

namespace drov::testing {
namespace {

// Whether the process blocks `signal` for its own use (the mask that shows
// the signal is turned into a cancellation rather than its default effect).
bool Blocks(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigBlk:", 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (signal - 1)) & 1;
    }
  }
  return false;
}

TEST(HookSignalsTest, ASignalWhileWaitingForThePayloadCancelsTheRead) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    int input[2];
    ASSERT_EQ(::pipe(input), 0);  // the write end stays open: no payload comes
    const std::string err_path = (dir.path() / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string home = "HOME=" + dir.path().string();
    std::vector<char*> env = {const_cast<char*>(home.c_str())};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::string(*entry).rfind("HOME=", 0) != 0) env.push_back(*entry);
    }
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(DROV_BINARY), const_cast<char*>("hook"), nullptr};
    pid_t pid = -1;
    const DefaultSignals signals;
    ASSERT_EQ(posix_spawn(&pid, DROV_BINARY, &actions, signals.get(), argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Blocks(pid, signal) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(Blocks(pid, signal)) << "drov hook never waited for its input";
    ::kill(pid, signal);
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    ::close(input[1]);
    ASSERT_EQ(ended, pid) << "drov hook did not end after the signal";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(err_path), "drov hook: failed to read stdin: The operation was canceled.\n");
  }
}

}  // namespace
}  // namespace drov::testing

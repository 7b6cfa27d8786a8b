// Settings and filter files a cloned repository (or a careless link in the
// user's own directory) may hold: devices, pipes, FIFOs and huge files must
// neither hold nor break a run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace drov::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Sent whole to the hook run before its pipe is closed, so the hook reads one complete JSON
// document and then end of file.
constexpr const char* kBashPayload =
    R"({"hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"git status"}})";

/// A finished (or, past its limit, killed) run of drov.
struct BoundedRun {
  // Stays false when the pipe or the spawn fails as well as when the run is killed at the limit,
  // so one check catches all three.
  bool finished_in_time = false;
  // Keeps -1 when drov was never started. A run ended by a signal gets 128 plus the signal number,
  // so one killed at the limit reads 137 (128 + 9).
  int exit_code = -1;
  std::string out;
  std::string err;
};

/// Runs drov with standard input a pipe whose write end stays open for the
/// whole run (after `input`, when given, and its end when `close_input`), so
/// a read of /dev/stdin would wait for ever. Kills drov after `limit`.
BoundedRun RunWithOpenInput(const std::vector<std::string>& args, const fs::path& cwd,
                            const fs::path& home, const fs::path& logs, const std::string& input,
                            bool close_input, milliseconds limit) {
  int input_pipe[2];
  if (::pipe(input_pipe) != 0) return {};
  const fs::path out_path = logs / "out";
  const fs::path err_path = logs / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input_pipe[0], 0);
  // The child must not keep a copy of the write end: with one open, closing the parent's end would
  // never give the child end of file.
  posix_spawn_file_actions_addclose(&actions, input_pipe[1]);
  // Output goes to files, not pipes, so the child cannot block on a full pipe while the parent
  // only polls. O_TRUNC lets a second run with the same `logs` folder start from empty files.
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<std::string> argv = {DROV_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp;
  // `argp` points into the strings of `argv`, so `argv` must be complete by now and outlive the
  // spawn. A later insertion could move the strings and leave the pointers dangling. `envp`
  // depends on `variables` in the same way.
  for (std::string& arg : argv) argp.push_back(arg.data());
  argp.push_back(nullptr);
  std::vector<std::string> variables =
      BuildEnvironment({{"HOME", home.string()},
                        {"DROV_STORAGE_PATH", (home / ".drov").string()},
                        {"CLAUDE_PROJECT_DIR", std::nullopt}});
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const DefaultSignals signals;
  const int rc = posix_spawn(&pid, argp[0], &actions, signals.get(), argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(input_pipe[0]);
  // posix_spawn returns the error number itself. With no child there is nothing to wait for, so
  // the remaining pipe end is closed and the default result goes back.
  if (rc != 0) {
    ::close(input_pipe[1]);
    return {};
  }
  // Written in one go before the polling starts. The payload is about a hundred bytes, far below
  // what a pipe holds, so this cannot block even if drov has not read anything yet.
  if (!input.empty()) {
    [[maybe_unused]] ssize_t written = ::write(input_pipe[1], input.data(), input.size());
  }
  if (close_input) ::close(input_pipe[1]);

  BoundedRun run;
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (true) {
    // With WNOHANG, waitpid gives 0 while the child is still running and its pid once it has
    // ended, which also fills `status`. Asking before the clock is checked means a run that ended
    // close to the limit still counts as finished.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      run.finished_in_time = true;
      break;
    }
    // The blocking waitpid after SIGKILL reaps the child and stores the signal in `status`, which
    // the exit code below is made from.
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  // Closed only once the child is gone. Any earlier, a read of standard input would see end of
  // file and return, and a wrongful read would go unnoticed.
  if (!close_input) ::close(input_pipe[1]);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // The files are read after the child has been reaped, when it can write no more.
  run.out = ReadFile(out_path);
  run.err = ReadFile(err_path);
  return run;
}

// One spot where drov looks for a file. `where` builds the path from the two folders made afresh
// for each combination, so the table itself holds no paths.
struct Place {
  const char* name;
  fs::path (*where)(const fs::path& project, const fs::path& home);
  bool read_by_every_run;  // filters are read only when there is output to filter
};

struct Hostile {
  const char* name;
  // Creates the file at exactly the given path, whose parent folder must already exist.
  std::function<void(const fs::path&)> put;
};

// Crosses the three places with the four files, twelve combinations in all, and in each one runs a
// plain command and then a hook against the same file.
TEST(HostileSettingsTest, RunsAndHooksAnswerWhateverFileIsInPlace) {
  const Place places[] = {
      {"project config",
       [](const fs::path& project, const fs::path&) { return project / ".drov" / "config.json"; },
       true},
      {"project filter",
       [](const fs::path& project, const fs::path&) {
         return project / ".drov" / "filters" / "a.json";
       },
       false},
      {"user filter",
       [](const fs::path&, const fs::path& home) {
         return home / ".config" / "drov" / "filters" / "a.json";
       },
       false},
  };
  // Each entry defeats a naive read in its own way: /dev/zero never ends, /dev/stdin waits on the
  // open pipe, and opening a FIFO for reading blocks until a writer comes. The last is well-formed
  // JSON, two braces around 2,097,152 spaces, so bad syntax cannot be why it is passed over.
  const Hostile hostiles[] = {
      {"link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
      {"link to /dev/stdin", [](const fs::path& at) { fs::create_symlink("/dev/stdin", at); }},
      {"FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"2 MiB file",
       [](const fs::path& at) { std::ofstream(at) << "{" << std::string(2u << 20, ' ') << "}"; }},
  };
  for (const Place& place : places) {
    for (const Hostile& hostile : hostiles) {
      SCOPED_TRACE(std::string(place.name) + ", " + hostile.name);
      // Declared inside the loop, so no combination sees files left by the one before.
      TempDir temp;
      const fs::path project = temp.path() / "project";
      const fs::path home = temp.path() / "home";
      fs::create_directories(project / ".git");
      fs::create_directories(home);
      const fs::path at = place.where(project, home);
      fs::create_directories(at.parent_path());
      hostile.put(at);

      // Exit code 3 differs from a plain success (0) and from a run that never started (-1), so
      // seeing it proves that the command ran and its own code was passed on.
      BoundedRun run = RunWithOpenInput({"-c", "echo hi; exit 3"}, project, home, temp.path(), "",
                                        /*close_input=*/false, std::chrono::seconds(20));
      EXPECT_TRUE(run.finished_in_time);
      EXPECT_EQ(run.exit_code, 3) << run.err;
      EXPECT_EQ(run.out, "hi\n");
      // Only here is the file sure to be looked at, so only here must standard error name its
      // path.
      if (place.read_by_every_run) {
        EXPECT_NE(run.err.find(at.string()), std::string::npos) << run.err;
      }

      // Standard input is closed after the payload this time, because the hook takes its event
      // from there. The result files of the first run are overwritten, which is harmless as `run`
      // already holds their text.
      BoundedRun hook = RunWithOpenInput({"hook"}, project, home, temp.path(), kBashPayload,
                                         /*close_input=*/true, std::chrono::seconds(20));
      EXPECT_TRUE(hook.finished_in_time);
      EXPECT_EQ(hook.exit_code, 0) << hook.err;
    }
  }
}

}  // namespace
}  // namespace drov::testing

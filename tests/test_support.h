#ifndef DROV_TESTS_TEST_SUPPORT_H_
#define DROV_TESTS_TEST_SUPPORT_H_

#include <spawn.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace drov::testing {

/// Paths of the build and the source tree the tests need. They are compiled
/// into test_support.cc alone, so no other test file's object depends on
/// where the tree was checked out.
const char* DrovBinaryPath();
const char* FixturesPath();
const char* TestToolsPath();
const char* ArgvPrinterPath();
const char* PlanRunnerPath();
const char* PeersPath();

/// What a finished child process printed and returned.
struct ProcessRun {
  std::string out;
  std::string err;
  int exit_code = -1;
};

/// How to start a child for a test.
struct RunSpec {
  std::vector<std::string> argv;
  /// Variables set (value) or removed (nullopt) on top of the test's environment.
  std::map<std::string, std::optional<std::string>> env;
  std::filesystem::path cwd;  // empty: the test's own directory
  std::string stdin_text;     // written to the child's standard input, then closed
};

/// The test process's environment ("NAME=value" entries) with variables set
/// (value) or removed (nullopt).
std::vector<std::string> BuildEnvironment(const std::map<std::string, std::optional<std::string>>& overrides);

/// Spawn attributes for a process a test starts: no signal blocked, and
/// SIGHUP, SIGINT and SIGTERM at their default action. A command run inside
/// the test process leaves those blocked for its signal watcher, and a child
/// that inherited the mask would shrug off the SIGTERM that stops it.
class DefaultSignals {
 public:
  DefaultSignals();
  ~DefaultSignals();
  DefaultSignals(const DefaultSignals&) = delete;
  DefaultSignals& operator=(const DefaultSignals&) = delete;

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

/// Runs a program to completion and captures both streams.
ProcessRun RunProcess(const RunSpec& spec);

/// Runs the built drov with the arguments. HOME and DROV_STORAGE_PATH point at
/// a sandbox directory unless the RunSpec's env sets them.
ProcessRun RunDrov(std::vector<std::string> args, RunSpec spec = {});

/// A fresh directory under the system temporary directory, removed with its
/// contents when the object goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// Writes a file (creating parent directories) and returns its path.
  std::filesystem::path Write(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

/// Makes `folder` hold a stand-in for each named program (each runs
/// /bin/true) and returns it: a PATH of these finds what a test needs and
/// nothing of the machine's, so no `drov` or `cargo` of the user's (or the
/// lack of one) changes what the test sees.
std::filesystem::path MakeStandIns(const std::filesystem::path& folder, const std::vector<std::string>& programs);

/// Reads a whole file; empty when it does not exist.
std::string ReadFile(const std::filesystem::path& path);

/// Path of a file under tests/fixtures.
std::filesystem::path Fixture(const std::string& relative);

}  // namespace drov::testing

#define DROV_BINARY (::drov::testing::DrovBinaryPath())
#define DROV_FIXTURES (::drov::testing::FixturesPath())
#define DROV_TEST_TOOLS (::drov::testing::TestToolsPath())
#define DROV_ARGV_PRINTER (::drov::testing::ArgvPrinterPath())
#define DROV_PLAN_RUNNER (::drov::testing::PlanRunnerPath())
#define DROV_PEERS (::drov::testing::PeersPath())

#endif  // DROV_TESTS_TEST_SUPPORT_H_

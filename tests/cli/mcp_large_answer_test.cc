// A 32 MiB tool answer through `drov mcp invoke` and through `drov serve`'s
// drov_mcp: it arrives whole, and Drov's own peak resident memory stays
// within 3 bytes per answer byte plus 64 MiB.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "background_process.h"
#include "cli/serve_session.h"
#include "test_support.h"

namespace drov::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr size_t kMiB = 1024 * 1024;
constexpr size_t kAnswerMiB = 32;
constexpr size_t kBound = 3 * kAnswerMiB * kMiB + 64 * kMiB;

const std::filesystem::path kPeers = DROV_PEERS;

/// The process's own peak resident set (VmHWM), 0 once it is gone.
size_t PeakResident(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

/// Polls a process's peak while it runs, from a thread of its own.
class PeakWatch {
 public:
  explicit PeakWatch(pid_t pid)
      : thread_([this, pid] {
          while (!done_) {
            peak_ = std::max<size_t>(peak_, PeakResident(pid));
            std::this_thread::sleep_for(2ms);
          }
        }) {}
  ~PeakWatch() { Stop(); }
  size_t Stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> done_{false};
  std::atomic<size_t> peak_{0};
  std::thread thread_;
};

class McpLargeAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own memory is no measure of Drov's";
#endif
    const std::string servers =
        json{{"servers",
              {{{"name", "test"}, {"transport", "stdio"}, {"endpoint", "node '" + (kPeers / "test_server.mjs").string() + "'"}}}}}
            .dump();
    dir_.Write("mcp-servers.json", servers);
    dir_.Write(".drov/mcp-servers.json", servers);  // where ServeSession keeps its data
  }

  const std::string big_ = json{{"mib", kAnswerMiB}}.dump();
  TempDir dir_;
};

TEST_F(McpLargeAnswerTest, InvokePrintsTheWholeAnswerInBoundedMemory) {
  BackgroundProcess drov({DROV_BINARY, "mcp", "invoke", "--server", "test", "--tool", "big", "--arguments", big_},
                         dir_.path() / "out.log",
                         {{"DROV_STORAGE_PATH", dir_.path().string()}, {"HOME", dir_.path().string()}});
  PeakWatch watch(drov.pid());
  const std::optional<int> code = drov.WaitForExit(240s);
  const size_t peak = watch.Stop();
  ASSERT_EQ(code, 0);
  // The answer and its line break, then the duration line of standard error.
  EXPECT_GT(std::filesystem::file_size(dir_.path() / "out.log"), kAnswerMiB * kMiB);
  EXPECT_GT(peak, 0u);
  EXPECT_LE(peak, kBound) << "peak " << peak / kMiB << " MiB";
}

TEST_F(McpLargeAnswerTest, ServeAnswersDrovMcpInBoundedMemory) {
  ServeSession serve(dir_.path(), dir_.path());
  PeakWatch watch(serve.pid());
  serve.Call(1, "drov_mcp", {{"action", "invoke"}, {"server", "test"}, {"tool", "big"}, {"arguments", big_}});
  const std::string text = serve.TextOf(1, 240s);
  const size_t peak = watch.Stop();
  ASSERT_GT(text.size(), kAnswerMiB * kMiB);
  EXPECT_EQ(text.find(std::string(kAnswerMiB * kMiB, 'x')), text.find("\nDETAILS\n") + 9);
  EXPECT_LE(peak, kBound) << "peak " << peak / kMiB << " MiB";
}

}  // namespace
}  // namespace drov::testing

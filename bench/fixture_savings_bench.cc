// Token savings of `drov -c` over the corpus of real captures in
// tests/fixtures/filters/kept_signal_cases.tsv, next to the raw output as the
// baseline: each capture is replayed by a stand-in program of the command's
// name that prints it and exits with the tool's code, exactly as the
// kept-signal test does. Per capture and in total it prints the raw tokens,
// the tokens of what Drov returned (footer included), and how many of the
// lines the case's patterns pick from the capture (its needles) survived.
//
// Usage: fixture_savings_bench <drov binary> <cases.tsv> <fixtures dir>
// Exit code 1 when a needle was lost or an exit code changed.

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "infrastructure/compression/tiktoken_token_counter.h"
#include "kept_signal_cases.h"

namespace {

namespace fs = std::filesystem;
using drov::infrastructure::compression::TiktokenTokenCounter;

using Case = drov::testing::KeptSignalCase;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ShellQuote(std::string_view word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

/// What `drov -c` printed for the case, and its exit code.
std::pair<std::string, int> Replay(const std::string& drov, const Case& c,
                                   const fs::path& capture) {
  char pattern[] = "/tmp/drov-savings-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "work");
  const std::string program = c.command.substr(0, c.command.find(' '));
  const fs::path script = dir / "bin" / program;
  std::ofstream(script) << "#!/bin/sh\n/bin/cat " << ShellQuote(capture.string()) << "\nexit "
                        << c.exit_code << "\n";
  fs::permissions(script, fs::perms::owner_all);
  const std::string line = "cd " + ShellQuote((dir / "work").string()) +
                           " && HOME=" + ShellQuote(dir.string()) +
                           " DROV_STORAGE_PATH=" + ShellQuote((dir / "data").string()) +
                           " PATH=" + ShellQuote((dir / "bin").string()) + ":\"$PATH\" " +
                           ShellQuote(drov) + " -c " + ShellQuote(c.command) + " 2>&1";
  std::string out;
  FILE* pipe = ::popen(line.c_str(), "r");
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  fs::remove_all(dir);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

/// Needles of the capture kept in the output: {kept, total}.
std::pair<int, int> Needles(const Case& c, const std::string& raw, const std::string& out) {
  int kept = 0;
  int total = 0;
  for (const std::string& needle : drov::testing::KeptSignalNeedles(c, raw)) {
    ++total;
    kept += out.find(needle) != std::string::npos ? 1 : 0;
  }
  return {kept, total};
}

double Saving(long raw, long drov) { return raw == 0 ? 0 : 100.0 * (1.0 - double(drov) / raw); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <drov binary> <cases.tsv> <fixtures dir>\n", argv[0]);
    return 2;
  }
  const std::string drov = fs::absolute(argv[1]).string();
  const TiktokenTokenCounter counter;
  long raw_all = 0, drov_all = 0, raw_shrunk = 0, drov_shrunk = 0;
  int kept_all = 0, needles_all = 0, shrunk = 0, bad_exits = 0;
  std::printf("%-34s %8s %8s %8s %9s\n", "capture", "raw tok", "drov tok", "saving", "needles");
  for (const Case& c : drov::testing::ParseKeptSignalCases(ReadAll(argv[2]))) {
    const fs::path capture = fs::absolute(fs::path(argv[3]) / c.fixture);
    const std::string raw = ReadAll(capture);
    const auto [out, exit_code] = Replay(drov, c, capture);
    const int raw_tokens = counter.EstimateTokens(raw);
    const int drov_tokens = counter.EstimateTokens(out);
    const auto [kept, total] = Needles(c, raw, out);
    raw_all += raw_tokens;
    drov_all += drov_tokens;
    if (drov_tokens < raw_tokens) {
      ++shrunk;
      raw_shrunk += raw_tokens;
      drov_shrunk += drov_tokens;
    }
    kept_all += kept;
    needles_all += total;
    if (exit_code != c.exit_code) ++bad_exits;
    std::printf("%-34s %8d %8d %7.1f%% %4d/%-4d%s\n", c.fixture.c_str(), raw_tokens, drov_tokens,
                Saving(raw_tokens, drov_tokens), kept, total,
                exit_code != c.exit_code ? " exit code changed" : "");
  }
  std::printf("%-34s %8ld %8ld %7.1f%% %4d/%-4d\n", "total", raw_all, drov_all,
              Saving(raw_all, drov_all), kept_all, needles_all);
  std::printf("%-34s %8ld %8ld %7.1f%%  (%d runs)\n", "total of the runs Drov shrinks", raw_shrunk,
              drov_shrunk, Saving(raw_shrunk, drov_shrunk), shrunk);
  return kept_all == needles_all && bad_exits == 0 ? 0 : 1;
}

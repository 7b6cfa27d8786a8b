// Measures the token counter on one input file and prints one JSON line; run
// through bench/token_counter_bench.mjs, which sets the figures beside the
// reference tokenizer's on the same input.
//
// Usage: token_counter_bench <input file> [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/compression/tiktoken_token_counter.h"

namespace {

using Clock = std::chrono::steady_clock;
using drov::infrastructure::compression::TiktokenTokenCounter;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <input file> [runs]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  // First use in a fresh process, as every drov invocation sees it: building
  // the counter and counting a short text, page faults of the embedded table
  // included.
  const Clock::time_point t0 = Clock::now();
  const TiktokenTokenCounter first;
  const int hello = first.EstimateTokens("hello, world");
  const double ready_s = Seconds(t0, Clock::now());

  constexpr int kBuilds = 100000;
  const Clock::time_point b0 = Clock::now();
  int sink = 0;
  for (int i = 0; i < kBuilds; ++i) {
    const TiktokenTokenCounter c;
    sink += c.EstimateTokens("");
  }
  const double build_s = Seconds(b0, Clock::now()) / kBuilds;

  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string_view> lines;
  for (size_t pos = 0; pos < text.size();) {
    const size_t eol = std::min(text.find('\n', pos), text.size());
    lines.emplace_back(text.data() + pos, eol - pos);
    pos = eol + 1;
  }

  const TiktokenTokenCounter counter;
  int tokens = counter.EstimateTokens(text);  // warm-up
  std::vector<double> whole;
  std::vector<double> by_line;
  long long line_tokens = 0;
  for (int r = 0; r < runs; ++r) {
    const Clock::time_point a = Clock::now();
    tokens = counter.EstimateTokens(text);
    const Clock::time_point b = Clock::now();
    line_tokens = 0;
    for (std::string_view l : lines) line_tokens += counter.EstimateTokens(l);
    const Clock::time_point c = Clock::now();
    whole.push_back(Seconds(a, b));
    by_line.push_back(Seconds(b, c));
  }

  std::printf(
      "{\"bytes\":%zu,\"tokens\":%d,\"whole_s\":%.6f,\"lines\":%zu,\"line_tokens\":%lld,"
      "\"by_line_s\":%.6f,\"ready_s\":%.9f,\"build_s\":%.12f,\"hello\":%d,\"sink\":%d}\n",
      text.size(), tokens, Median(whole), lines.size(), line_tokens, Median(by_line), ready_s,
      build_s, hello, sink);
  return 0;
}

// Throughput of the generic output reduction on a large log, next to
// baselines measured in the same run: copying the text, splitting it into
// lines, reading it from `cat` through a pipe (what a buffered run of
// `drov -c "cat <file>"` does before any reduction) and counting its tokens
// once (which every buffered run above the small-output threshold does).
//
// Usage: generic_compression_bench [input file] [runs]
// Without a file, a 20 MB log with the usual noise (colours, progress bars,
// spinner frames, repeats, blank runs, some errors) is generated.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "application/ports/compression_stage.h"
#include "common/text.h"
#include "domain/runner/command_output.h"
#include "domain/runner/compression_options.h"
#include "infrastructure/compression/generic_output_compressor.h"
#include "infrastructure/compression/important_line_classifier.h"
#include "infrastructure/compression/stages/ansi_strip_stage.h"
#include "infrastructure/compression/stages/blank_line_collapse_stage.h"
#include "infrastructure/compression/stages/deduplicate_stage.h"
#include "infrastructure/compression/stages/passing_test_filter_stage.h"
#include "infrastructure/compression/stages/progress_filter_stage.h"
#include "infrastructure/compression/stages/truncation_stage.h"
#include "infrastructure/compression/tiktoken_token_counter.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace drov::infrastructure::compression;
using drov::domain::runner::CommandInvocation;
using drov::domain::runner::CommandOutput;
using drov::domain::runner::CompressionOptions;

/// Median wall time of `runs` calls, in seconds.
double Time(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const Clock::time_point start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::string GenerateLog(size_t target_bytes) {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> number(1, 99999);
  const char* spinner[] = {"\u280B", "\u2819", "\u2839", "\u2838", "\u283C", "\u2834"};
  std::string text;
  text.reserve(target_bytes + 256);
  long line = 0;
  while (text.size() < target_bytes) {
    ++line;
    const int kind = percent(random);
    const std::string stamp = "2024-03-01T10:" + std::to_string(10 + line % 50) + ":" +
                              std::to_string(10 + line % 49) + ".123Z ";
    if (kind < 62) {
      text += stamp + "INFO  [worker-" + std::to_string(line % 16) +
              "] processed request id=" + std::to_string(number(random)) + " in " +
              std::to_string(number(random) % 900) + " ms path=/api/v1/items/" +
              std::to_string(number(random)) + "\n";
    } else if (kind < 70) {
      text += stamp + "\x1B[32mINFO\x1B[0m  \x1B[1mcache\x1B[0m hit ratio " +
              std::to_string(number(random) % 100) + "%\n";
    } else if (kind < 76) {
      const int done = number(random) % 21;
      text += "[" + std::string(done, '=') + ">" + std::string(20 - done, ' ') + "] " +
              std::to_string(done * 5) + "%\r\n";
    } else if (kind < 79) {
      text += std::string(spinner[line % 6]) + "\n";
    } else if (kind < 88) {
      const std::string repeated = stamp + "DEBUG polling queue orders: empty\n";
      for (int i = 0; i < 6; ++i) text += repeated;
    } else if (kind < 91) {
      text += "\n\n\n\n";
    } else if (kind < 94) {
      text += "src/services/order_service.go:" + std::to_string(number(random) % 900) +
              ": warning: result of call is not used\n";
    } else if (kind < 96) {
      text += stamp + "ERROR upstream returned 503 for id=" + std::to_string(number(random)) + "\n";
    } else {
      text += stamp + "\x1B]0;build step " + std::to_string(line) +
              "\x07"
              "compiling unit " +
              std::to_string(number(random)) + "\n";
    }
  }
  return text;
}

/// Reads a file through `cat` and a pipe, as the process runner reads a child.
size_t ReadThroughCat(const std::string& path) {
  const std::string command = "cat '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  std::string sink;
  std::vector<char> buffer(64 * 1024);
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) sink.append(buffer.data(), n);
  pclose(pipe);
  return sink.size();
}

void Row(const char* what, double seconds, double megabytes, double baseline) {
  std::printf("%-34s %9.2f ms %9.1f MB/s %8.2fx\n", what, seconds * 1e3, megabytes / seconds,
              seconds / baseline);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::string path;
  std::string text;
  bool temporary = false;
  if (argc > 1) {
    path = argv[1];
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    text = GenerateLog(20u << 20);
    char name[] = "/tmp/drov-generic-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return 1;
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return 1;
    close(fd);
    path = name;
    temporary = true;
  }
  const double mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);

  const TiktokenTokenCounter counter;
  const ImportantLineClassifier classifier;
  const stages::TruncationStage truncation(CompressionOptions::Default(), classifier);
  const stages::AnsiStripStage ansi;
  const stages::PassingTestFilterStage passing_tests;
  const stages::BlankLineCollapseStage blank_lines;
  const stages::ProgressFilterStage progress;
  const stages::DeduplicateStage deduplicate;
  const std::vector<const drov::application::ports::ICompressionStage*> pipeline = {
      &ansi, &passing_tests, &blank_lines, &progress, &deduplicate};
  const GenericOutputCompressor compressor(pipeline, truncation, counter);
  const CommandOutput output = CommandOutput::Captured(text, "", 0, {});
  const CommandInvocation invocation = CommandInvocation::Buffered("cat", {path}, "cat " + path);

  size_t sink = 0;
  const double copy_s = Time(runs, [&] {
    std::string copy(text.size(), '\0');
    std::memcpy(copy.data(), text.data(), text.size());
    sink += static_cast<unsigned char>(copy[copy.size() / 2]);
  });
  const double split_s = Time(runs, [&] { sink += drov::common::SplitLines(text).size(); });
  const double cat_s = Time(runs, [&] { sink += ReadThroughCat(path); });
  const double tokens_s = Time(runs, [&] { sink += counter.EstimateTokens(text); });

  // Each stage on the output of the one before, as the compressor runs them.
  std::vector<std::string> inputs = {text};
  for (const auto* stage : pipeline) inputs.push_back(stage->Apply(inputs.back()));
  std::vector<double> stage_s;
  for (size_t i = 0; i < pipeline.size(); ++i) {
    stage_s.push_back(Time(runs, [&] { sink += pipeline[i]->Apply(inputs[i]).size(); }));
  }
  const double truncate_s =
      Time(runs, [&] { sink += truncation.Truncate(inputs.back()).text.size(); });
  const double full_truncate_s = Time(runs, [&] { sink += truncation.Truncate(text).text.size(); });
  double reduction_s = truncate_s;
  for (double s : stage_s) reduction_s += s;
  drov::domain::runner::CompressionResult result;
  const double compress_s = Time(runs, [&] {
    result = compressor.Compress(invocation, output, CompressionOptions::Default());
  });

  std::printf("input: %.1f MB, %zu lines, median of %d runs; ratio = time / line split\n", mb,
              drov::common::SplitLines(text).size(), runs);
  Row("memcpy", copy_s, mb, split_s);
  Row("line split (baseline)", split_s, mb, split_s);
  Row("read through cat | pipe", cat_s, mb, split_s);
  Row("token count (once)", tokens_s, mb, split_s);
  const char* names[] = {"stage strip-ansi", "stage filter-passing-tests",
                         "stage collapse-blank-lines", "stage filter-progress",
                         "stage deduplicate"};
  for (size_t i = 0; i < stage_s.size(); ++i) Row(names[i], stage_s[i], mb, split_s);
  Row("truncate (after the stages)", truncate_s, mb, split_s);
  Row("truncate (whole input)", full_truncate_s, mb, split_s);
  Row("reduction: stages + truncate", reduction_s, mb, split_s);
  Row("Compress (with its 2 token counts)", compress_s, mb, split_s);
  std::printf("reduction / cat pipe: %.2f; reduction / one token count: %.2f\n",
              reduction_s / cat_s, reduction_s / tokens_s);
  std::printf("result: %d -> %d tokens, %zu bytes, stages:", result.original_tokens,
              result.compressed_tokens, result.text.size());
  for (const std::string& id : result.stages_applied) std::printf(" %s", id.c_str());
  std::printf("\n(sink %zu)\n", sink);
  if (temporary) unlink(path.c_str());
  return 0;
}

// The no-hang scan: every code-intelligence pattern over every file of a tree
// that has a language id, as the index reads it. It shows how long the worst
// file takes and whether any search gave up at an engine limit, which would
// mean facts silently lost for that file.
//
// Usage: pattern_scan_bench [--extract] PATH...
// Regular files only (links are not followed), at most 1,000,000 bytes,
// unreadable ones skipped. With --extract each file is also extracted under
// its language id, as the index does, and the fact counts are added.
// Searches that give up are named on standard error; standard output ends
// with one line:
//   scanned <files> files, <MB> MB in <seconds> s; slowest <seconds> s <path>; limit hits <n>
// followed, with --extract, by "; symbols <n>, references <n>, edges <n>".

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "application/services/code_language_registry.h"
#include "common/number_format.h"
#include "common/regex.h"
#include "infrastructure/code_intelligence/code_pattern_extractor.h"
#include "infrastructure/code_intelligence/code_patterns.h"
#include "infrastructure/system/system_file_system.h"

namespace {

namespace fs = std::filesystem;
using drov::common::Regex;
using drov::infrastructure::code_intelligence::AllCodePatterns;
using drov::infrastructure::code_intelligence::CodePattern;
using drov::infrastructure::code_intelligence::CodePatternExtractor;
using drov::infrastructure::code_intelligence::GetPattern;
using drov::infrastructure::code_intelligence::PatternName;
using drov::infrastructure::code_intelligence::VisitPatternMatches;

constexpr uintmax_t kLargestIndexedFile = 1'000'000;

struct Totals {
  bool extract = false;
  size_t files = 0;
  uintmax_t bytes = 0;
  double slowest_seconds = 0;
  std::string slowest_path;
  uint64_t limit_hits = 0;
  size_t symbols = 0;
  size_t references = 0;
  size_t edges = 0;
};

double SecondsSince(std::chrono::steady_clock::time_point began) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

bool ReadBytes(const fs::path& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

void RunPatterns(const fs::path& path, const std::string& text, Totals& totals) {
  for (CodePattern pattern : AllCodePatterns()) {
    uint64_t hits_before = Regex::LimitHitsOnThisThread();
    VisitPatternMatches(pattern, drov::common::RegexSubject(text),
                        [](const drov::common::RegexMatch&) { return true; });
    uint64_t hits = Regex::LimitHitsOnThisThread() - hits_before;
    if (hits > 0) {
      std::fprintf(stderr, "limit hit: %s in %s\n", std::string(PatternName(pattern)).c_str(),
                   path.c_str());
      totals.limit_hits += hits;
    }
  }
}

void Extract(const fs::path& path, const std::string& language, const std::string& text,
             Totals& totals) {
  drov::sdk::code_intelligence::CodeFileIdentity file{
      .path = path.string(), .relative_path = path.string(), .language = language};
  drov::sdk::code_intelligence::ProviderProvenance provenance{"regex-fallback", "1", "regex-1",
                                                              "heuristic", 0.45};
  uint64_t hits_before = Regex::LimitHitsOnThisThread();
  auto document = CodePatternExtractor::Extract(file, text, provenance);
  uint64_t hits = Regex::LimitHitsOnThisThread() - hits_before;
  if (hits > 0) {
    std::fprintf(stderr, "limit hit: extraction of %s\n", path.c_str());
    totals.limit_hits += hits;
  }
  totals.symbols += document.symbols.size();
  totals.references += document.references.size();
  totals.edges += document.dependency_edges.size();
}

void ScanFile(const fs::path& path, uintmax_t size, Totals& totals) {
  std::optional<std::string> language =
      drov::application::services::CodeLanguageRegistry::GetLanguage(path.string());
  if (!language || size > kLargestIndexedFile) return;
  std::vector<std::uint8_t> bytes;
  if (!ReadBytes(path, bytes)) return;
  std::string text = drov::infrastructure::system::DecodeFileText(bytes);

  auto began = std::chrono::steady_clock::now();
  RunPatterns(path, text, totals);
  if (totals.extract) Extract(path, *language, text, totals);
  double seconds = SecondsSince(began);
  ++totals.files;
  totals.bytes += bytes.size();
  if (seconds > totals.slowest_seconds) {
    totals.slowest_seconds = seconds;
    totals.slowest_path = path.string();
  }
}

void Scan(const fs::path& root, Totals& totals) {
  std::error_code error;
  fs::file_status status = fs::symlink_status(root, error);
  if (error) return;
  if (fs::is_regular_file(status)) {
    ScanFile(root, fs::file_size(root, error), totals);
    return;
  }
  if (!fs::is_directory(status)) return;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code entry_error;
    if (!it->is_regular_file(entry_error) || it->is_symlink(entry_error)) continue;
    uintmax_t size = it->file_size(entry_error);
    if (!entry_error) ScanFile(it->path(), size, totals);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Totals totals;
  std::vector<fs::path> roots;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--extract") {
      totals.extract = true;
    } else {
      roots.emplace_back(argv[i]);
    }
  }
  if (roots.empty()) roots.emplace_back("/usr/include");

  auto began = std::chrono::steady_clock::now();
  for (const fs::path& root : roots) Scan(root, totals);
  double seconds = SecondsSince(began);

  using drov::common::FormatFixed;
  std::printf("scanned %zu files, %s MB in %s s; slowest %s s %s; limit hits %llu",
              totals.files, FormatFixed(totals.bytes / 1e6, 1).c_str(),
              FormatFixed(seconds, 2).c_str(), FormatFixed(totals.slowest_seconds, 3).c_str(),
              totals.slowest_path.empty() ? "-" : totals.slowest_path.c_str(),
              static_cast<unsigned long long>(totals.limit_hits));
  if (totals.extract) {
    std::printf("; symbols %zu, references %zu, edges %zu", totals.symbols, totals.references,
                totals.edges);
  }
  std::printf("\n");
  return 0;
}

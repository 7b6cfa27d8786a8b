// Cost of an index run split in two: the index service walking, reading,
// parsing and extracting a tree with a store that discards the documents
// (so holding 1.7 M facts in memory is not charged to extraction), then,
// after an untimed second pass that keeps them, the real store saving those
// documents into a fresh database. Prints both times, the facts, facts per
// second and the peak RSS.
//
// Usage: code_index_bench <tree> <data directory>
// bench/code_index.sh builds the tree and compares with ctags and drov.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "application/services/code_index_service.h"
#include "cli/composition_root.h"
#include "infrastructure/code_intelligence/git_file_state_provider.h"
#include "infrastructure/code_intelligence/sqlite_code_index_repository.h"
#include "infrastructure/code_intelligence/system_source_tree.h"
#include "infrastructure/storage/drov_data_options.h"
#include "infrastructure/storage/sqlite_schema_initializer.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace ci = drov::sdk::code_intelligence;

/// Discards or keeps every saved document; answers queries with nothing.
class KeepingStore : public drov::application::ports::ICodeIndexRepository {
 public:
  void SaveDocuments(std::span<const ci::CodeStructureDocument> documents, std::stop_token) const override {
    if (keep) kept.insert(kept.end(), documents.begin(), documents.end());
  }
  std::vector<ci::CodeSymbol> QuerySymbols(std::string_view, const ci::CodeSymbolQuery&,
                                           std::stop_token) const override {
    return {};
  }
  ci::CodeGraphResult QueryGraph(std::string_view, const ci::CodeGraphQuery&, std::stop_token) const override {
    return {};
  }
  std::vector<ci::CodeDiagnostic> QueryDiagnostics(std::string_view, std::stop_token) const override { return {}; }
  std::optional<ci::CodeStructureDocument> QueryMarkdown(std::string_view, std::string_view,
                                                         std::stop_token) const override {
    return std::nullopt;
  }
  std::vector<ci::MarkdownSection> QueryMarkdownSections(std::string_view, std::string_view,
                                                         std::stop_token) const override {
    return {};
  }
  void SaveProviderHealth(std::span<const ci::CodeProviderHealth>, std::stop_token) const override {}
  std::unordered_map<std::string, ci::FileIndexState> QueryFileStates(std::string_view,
                                                                      std::stop_token) const override {
    return {};
  }
  std::optional<ci::FileIndexState> QueryFileState(std::string_view, std::string_view,
                                                   std::stop_token) const override {
    return std::nullopt;
  }
  void DeleteFile(std::string_view, std::string_view, std::stop_token) const override {}

  bool keep = true;
  mutable std::vector<ci::CodeStructureDocument> kept;
};

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: code_index_bench <tree> <data directory>\n");
    return 2;
  }
  std::string tree = std::filesystem::canonical(argv[1]).string();
  drov::cli::CompositionRoot root;
  drov::infrastructure::code_intelligence::GitFileStateProvider git(root.CommandRunner());
  drov::infrastructure::code_intelligence::SystemSourceTree source_tree;
  KeepingStore keeping;
  drov::application::services::CodeIndexService extract_only(root.ProjectRootDetector(), root.CodeStructureProviders(),
                                                             keeping, git, source_tree);
  keeping.keep = false;
  Clock::time_point start = Clock::now();
  ci::CodeIndexResult result = extract_only.IndexFull(tree, {});
  double extract_seconds = Seconds(start);
  keeping.keep = true;
  result = extract_only.IndexFull(tree, {});

  drov::infrastructure::storage::DrovDataOptions options{argv[2]};
  drov::infrastructure::storage::SqliteSchemaInitializer schema(options);
  drov::infrastructure::code_intelligence::SqliteCodeIndexRepository store(options, schema);
  start = Clock::now();
  constexpr size_t kBatch = 200;
  for (size_t first = 0; first < keeping.kept.size(); first += kBatch) {
    size_t count = std::min(kBatch, keeping.kept.size() - first);
    std::span<const ci::CodeStructureDocument> batch =
        std::span(keeping.kept).subspan(first, count);
    if (first + count < keeping.kept.size()) {
      store.SaveDocumentBatch(batch, {});
    } else {
      store.SaveDocuments(batch, {});  // the last one, as an index run saves it
    }
  }
  double save_seconds = Seconds(start);

  long long facts = 0;
  for (const ci::CodeStructureDocument& document : keeping.kept) {
    facts += static_cast<long long>(document.symbols.size() + document.references.size() +
                                    document.dependency_edges.size() + document.diagnostics.size() +
                                    document.sections.size());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("files indexed %d, skipped %d, facts %lld\n", result.files_indexed, result.files_skipped, facts);
  std::printf("EXTRACT_SECONDS=%.3f\nSAVE_SECONDS=%.3f\nFACTS=%lld\n", extract_seconds, save_seconds, facts);
  std::printf("parse+extract %.2f s (%.0f facts/s), save %.2f s (%.0f facts/s)\n", extract_seconds,
              facts / extract_seconds, save_seconds, facts / save_seconds);
  std::printf("peak RSS of the bench (documents all kept): %ld MB\n", usage.ru_maxrss / 1024);
  return 0;
}

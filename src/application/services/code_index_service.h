#ifndef DROV_APPLICATION_SERVICES_CODE_INDEX_SERVICE_H_
#define DROV_APPLICATION_SERVICES_CODE_INDEX_SERVICE_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "application/ports/code_index_repository.h"
#include "application/ports/git_file_state_provider.h"
#include "application/ports/project_root_detector.h"
#include "application/ports/source_tree.h"
#include "application/services/code_structure_provider_registry.h"
#include "common/work_budget.h"
#include "sdk/code_intelligence/code_queries.h"
#include "sdk/code_intelligence/code_structure_document.h"

namespace drov::application::services {

/// How many parsed documents an index run holds before saving them.
struct CodeIndexLimits {
  /// A batch is saved when it holds this many documents...
  size_t batch_documents = 200;
  /// ...or this many facts. Batches waiting for the store hold at most as
  /// many again, beside the one it saves and the one filling, so a run keeps
  /// at most three full batches. Half the 250,000 facts of when a run kept
  /// two: the same bound on memory, and the Python standard library indexed
  /// as fast (bench/code_index.sh).
  size_t batch_facts = 125'000;
  /// The first batch is saved at this many documents or facts (or at the
  /// limits above when they are smaller), and each later one may be twice
  /// as large as the one before, up to those limits: saving, the longer
  /// part of a run, starts after a few files rather than after a full batch.
  size_t first_batch_documents = 16;
  size_t first_batch_facts = 16'000;
  /// Files read and parsed at once; their documents are kept and saved in
  /// the walk's order all the same. One parses on the caller's thread.
  size_t parse_threads = 1;
  /// The work one file's extraction may do, in bytes that its pattern
  /// searches move over (a search from its start to the end of its match,
  /// or of the text when it finds none). Some patterns are quadratic on
  /// machine-made text (a megabyte would take most of an hour); past this
  /// the file is skipped with a warning naming it, and the run goes on.
  /// Work done, not time: the same file gets the same answer however busy
  /// the machine is. The syntax parse that gates a file counts a hundred
  /// units per hundred of its operations. 1 GiB is a thousand passes over
  /// the largest file indexed; the most an ordinary file was seen to take
  /// is 39 MB (libstdc++'s ranges_algo.h).
  uint64_t extraction_work_budget = kDefaultExtractionWork;
  /// A guard against a hang, in CPU time: a search that moves over little
  /// text but backtracks long inside one start position counts little
  /// work. Ordinary files stay far below it (the slowest seen, a megabyte
  /// of minified JavaScript, took under 5 s); text built to be slow
  /// reaches it.
  std::chrono::milliseconds extraction_budget{30000};
  /// The clock of that guard; the parsing thread's CPU time when empty.
  common::WorkBudgetScope::Clock extraction_clock;

  static constexpr uint64_t kDefaultExtractionWork = 1ull << 30;
};

/// Where an index run stands, for a progress display.
struct CodeIndexProgress {
  /// "scanning" (walking the tree), "parsing" or "saving".
  std::string_view phase;
  /// Files parsed so far, of `total` to parse (both 0 while scanning).
  size_t done = 0;
  size_t total = 0;
};

/// Told of every step of a run; may be empty.
using CodeIndexProgressSink = std::function<void(const CodeIndexProgress&)>;

/// Keeps the code index of a project up to date: walks the project's files,
/// decides which need parsing (git blob ids, else modification time and
/// size), has each parsed by the provider the registry chooses (the regex
/// fallback, with a "provider-fallback" warning, when that fails), and hands
/// documents, deletions and provider health to the store.
///
/// Documents reach the store in bounded batches, each its own transaction,
/// so a large tree never sits in memory whole; a run that ends early keeps
/// the batches already saved, and the next incremental run does the rest.
/// Batches are saved on other threads, in order and one at a time, while
/// the next are parsed, so the store must accept calls from a thread other
/// than the caller's (one at a time). Stateless between calls; parses
/// Limits::parse_threads files at a time.
class CodeIndexService {
 public:
  /// A file larger than this is skipped.
  static constexpr int64_t kMaxFileBytes = 1'000'000;

  using Limits = CodeIndexLimits;

  CodeIndexService(const ports::IProjectRootDetector& root_detector,
                   const CodeStructureProviderRegistry& providers,
                   const ports::ICodeIndexRepository& repository,
                   const ports::IGitFileStateProvider& git_provider,
                   const ports::ISourceTree& source_tree, Limits limits = {});

  /// Parses every indexable file under `path` (the current directory when
  /// empty or blank): a directory's subtree, or the one file named.
  sdk::code_intelligence::CodeIndexResult IndexFull(std::string_view path, std::stop_token stop,
                                                    const CodeIndexProgressSink& progress = {}) const;

  /// Parses what changed in the whole project `path` belongs to, and drops
  /// the facts of files that are gone or no longer indexable.
  sdk::code_intelligence::CodeIndexResult IndexIncremental(std::string_view path,
                                                           std::stop_token stop,
                                                           const CodeIndexProgressSink& progress = {}) const;

  /// Why the index cannot be saved, in one line, or none (the store's
  /// ICodeIndexRepository::StorageProblem).
  std::optional<std::string> StorageProblem(std::stop_token stop) const;

  /// Re-indexes one file when its stored state is out of date. Reports
  /// nothing; a failed re-index leaves the stored state as it was.
  void EnsureFresh(const std::string& file_path, std::stop_token stop) const;

  /// The project a directory belongs to: the detected root, else the
  /// directory itself.
  std::string ProjectRootOf(const std::string& directory) const;

  /// The absolute, normalised form of a path (relative paths against the
  /// current directory), without a trailing separator.
  static std::string FullPath(std::string_view path);

  /// Whether the walk leaves out a directory of this name (any letter case).
  static bool IsExcludedDirectory(std::string_view name);

  /// Hands every file entry under `directory` to `visit`: depth-first with an
  /// explicit stack, a directory's own files before those of its
  /// subdirectories, the subdirectory listed last visited first, nothing
  /// sorted. Excluded directories and directories that cannot be listed are
  /// passed over.
  void EnumerateFiles(const std::string& directory, const std::string& project_root,
                      const std::function<void(const ports::SourceEntry&)>& visit) const;

 private:
  class Batch;
  struct Candidate;

  struct Screening;

  /// The file's language and metadata, or nothing when it is not indexable
  /// (no language, not a regular file, over the size cap).
  std::optional<Candidate> Prepare(const std::string& path) const;
  /// A walked entry as a candidate, or why it is skipped.
  Screening Screen(const ports::SourceEntry& entry, const std::string& project_root) const;
  sdk::code_intelligence::CodeStructureDocument ParseWithFallback(
      const sdk::code_intelligence::CodeFileIdentity& file, std::string_view text,
      const std::stop_token& stop) const;
  /// The file's document, or, when its extraction runs out of time, one with
  /// no facts and an "extraction-budget" warning naming the file (`skipped`
  /// set). Saving it drops the file's earlier facts and records its state,
  /// so an unchanged file is not tried again by every incremental run.
  sdk::code_intelligence::CodeStructureDocument ParseWithinBudget(
      const sdk::code_intelligence::CodeFileIdentity& file, std::string_view text,
      const std::stop_token& stop, bool& skipped) const;
  /// A clock for one file's extraction budget, made on the thread that
  /// extracts it.
  common::WorkBudgetScope::Clock ExtractionClock() const;
  std::vector<sdk::code_intelligence::CodeProviderHealth> SaveHealth(const std::stop_token& stop) const;
  void ReIndexFile(const std::string& file_path, const std::string& project_root,
                   std::optional<std::string> blob_oid, const std::stop_token& stop) const;
  std::optional<std::string> BeginIndexRun(const std::string& project_root,
                                           const std::stop_token& stop) const;
  /// Clears the mark of a run in progress, unless the store failed a save.
  void EndIndexRun(const std::string& project_root, const std::stop_token& stop) const;
  /// Start directory and project root of a run.
  std::pair<std::string, std::string> Locate(std::string_view path) const;

  const ports::IProjectRootDetector& root_detector_;
  const CodeStructureProviderRegistry& providers_;
  const ports::ICodeIndexRepository& repository_;
  const ports::IGitFileStateProvider& git_provider_;
  const ports::ISourceTree& source_tree_;
  const Limits limits_;
};

}  // namespace drov::application::services

#endif  // DROV_APPLICATION_SERVICES_CODE_INDEX_SERVICE_H_

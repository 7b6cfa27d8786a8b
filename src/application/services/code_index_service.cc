#include "application/services/code_index_service.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <exception>
#include <filesystem>
#include <future>
#include <ranges>
#include <unordered_set>
#include <utility>

#include "application/services/code_language_registry.h"
#include "application/services/code_query_service.h"
#include "application/services/code_stable_id.h"
#include "common/cancellation.h"
#include "common/in_order_workers.h"
#include "common/result.h"
#include "common/sha256.h"
#include "common/text.h"
#include "common/time_format.h"
#include "common/work_budget.h"

namespace drov::application::services {

namespace ci = sdk::code_intelligence;
namespace fs = std::filesystem;
using ports::SourceEntry;
using ports::SourceFileInfo;

namespace {

constexpr std::array<std::string_view, 11> kExcludedDirectories = {
    ".git", ".drov", ".vs", ".idea", ".vscode", "bin", "obj", "node_modules", "dist", "build", "target"};

constexpr std::string_view kFallbackCode = "provider-fallback";
constexpr std::string_view kBudgetCode = "extraction-budget";

size_t FactCount(const ci::CodeStructureDocument& document) {
  return document.symbols.size() + document.references.size() + document.dependency_edges.size() +
         document.diagnostics.size() + document.sections.size();
}

/// The message of the innermost cause of a failure.
std::string InnermostMessage(const std::exception& failure) {
  try {
    std::rethrow_if_nested(failure);
  } catch (const std::exception& inner) {
    return InnermostMessage(inner);
  } catch (...) {
  }
  return failure.what();
}

std::string RelativePath(const std::string& path, const std::string& project_root) {
  return fs::path(path).lexically_relative(fs::path(project_root)).string();
}

std::string GitPath(std::string relative_path) {
  std::replace(relative_path.begin(), relative_path.end(), '\\', '/');
  return relative_path;
}

}  // namespace

/// An indexable file as found by the walk: its language and what the file
/// system said of it.
struct CodeIndexService::Candidate {
  std::string path;
  std::string language;
  SourceFileInfo info;
};

/// Documents waiting to be saved. A full batch goes to the store on a
/// thread of its own while the next ones are parsed, so a run costs about
/// the longer of parsing and saving instead of their sum. Saves run one at
/// a time, batches in the order they filled; the first batches are small,
/// so that saving starts early, and several may wait their turn beside the
/// one being saved as long as together they stay within one full batch, so
/// that the store always has the next one ready. A run thus holds at most
/// three full batches in memory: the one saving, those waiting and the one
/// filling.
/// A batch once handed over is saved whole: a stop ends the parsing, and
/// the run then waits for the saves under way, so what was parsed before
/// the stop is kept as when saves ran in turn. A failed save fails those
/// after it without running them, and the run with it.
class CodeIndexService::Batch {
 public:
  Batch(const ports::ICodeIndexRepository& repository, const Limits& limits)
      : repository_(repository),
        limits_(limits),
        documents_limit_(std::min(limits.first_batch_documents, limits.batch_documents)),
        facts_limit_(std::min(limits.first_batch_facts, limits.batch_facts)) {}
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  /// Waits for the saves still running when the run ends early.
  ~Batch() {
    for (const Handed& handed : handed_) handed.saved.wait();
  }

  void Add(ci::CodeStructureDocument document) {
    facts_ += FactCount(document);
    documents_.push_back(std::move(document));
    if (documents_.size() >= documents_limit_ || facts_ >= facts_limit_) Hand(/*last=*/false);
  }

  /// Saves what is left and returns once every batch is stored.
  void Flush() {
    Hand(/*last=*/true);
    while (!handed_.empty()) Collect();
  }

 private:
  /// A batch handed to the store: done once it and every batch before it
  /// are saved.
  struct Handed {
    std::shared_future<void> saved;
    size_t documents;
    size_t facts;
  };

  /// The last batch of a run is saved as a single save, which leaves the
  /// store with no upkeep deferred.
  void Hand(bool last) {
    if (documents_.empty()) return;
    // Saves that ended report their failure now; batches not yet saved stay
    // within one full batch.
    while (!handed_.empty() && (IsDone(handed_.front()) || !RoomFor(documents_.size(), facts_))) {
      Collect();
    }
    std::shared_future<void> previous =
        handed_.empty() ? std::shared_future<void>() : handed_.back().saved;
    size_t count = documents_.size();
    std::shared_future<void> saved =
        std::async(std::launch::async, [this, last, previous = std::move(previous),
                                        documents = std::move(documents_)] {
          if (previous.valid()) previous.get();  // in order, and not after a failure
          if (last) {
            repository_.SaveDocuments(documents, std::stop_token());
          } else {
            repository_.SaveDocumentBatch(documents, std::stop_token());
          }
        }).share();
    handed_.push_back(Handed{std::move(saved), count, facts_});
    documents_.clear();
    facts_ = 0;
    documents_limit_ = std::min(documents_limit_ * 2, limits_.batch_documents);
    facts_limit_ = std::min(facts_limit_ * 2, limits_.batch_facts);
  }

  /// Waits for the oldest batch handed over; rethrows its failure.
  void Collect() {
    Handed oldest = std::move(handed_.front());
    handed_.pop_front();
    oldest.saved.get();
  }

  /// Whether a batch of this size may wait beside those handed over and not
  /// yet collected, the oldest left out: saves run in order, so it is the
  /// one being saved. Counting it too held the parse back while a batch
  /// saved, and the store then waited for the next batch: on the Python
  /// standard library the save stood idle about 0.45 s of a 5.2 s run.
  bool RoomFor(size_t documents, size_t facts) const {
    for (const Handed& handed : handed_ | std::views::drop(1)) {
      documents += handed.documents;
      facts += handed.facts;
    }
    return documents <= limits_.batch_documents && facts <= limits_.batch_facts;
  }

  static bool IsDone(const Handed& handed) {
    return handed.saved.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

  const ports::ICodeIndexRepository& repository_;
  const Limits& limits_;
  size_t documents_limit_;
  size_t facts_limit_;
  std::vector<ci::CodeStructureDocument> documents_;
  size_t facts_ = 0;
  std::deque<Handed> handed_;
};

CodeIndexService::CodeIndexService(const ports::IProjectRootDetector& root_detector,
                                   const CodeStructureProviderRegistry& providers,
                                   const ports::ICodeIndexRepository& repository,
                                   const ports::IGitFileStateProvider& git_provider,
                                   const ports::ISourceTree& source_tree, Limits limits)
    : root_detector_(root_detector),
      providers_(providers),
      repository_(repository),
      git_provider_(git_provider),
      source_tree_(source_tree),
      limits_(limits) {}

std::string CodeIndexService::FullPath(std::string_view path) {
  fs::path full = fs::absolute(fs::path(path)).lexically_normal();
  std::string text = full.string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

bool CodeIndexService::IsExcludedDirectory(std::string_view name) {
  return std::any_of(kExcludedDirectories.begin(), kExcludedDirectories.end(),
                     [name](std::string_view excluded) { return common::EqualsIgnoreCase(name, excluded); });
}

std::string CodeIndexService::ProjectRootOf(const std::string& directory) const {
  try {
    if (std::optional<std::string> root = root_detector_.Detect(directory)) return *root;
  } catch (const fs::filesystem_error&) {
    // A directory that cannot be looked at has no project above it.
  }
  return directory;
}

std::pair<std::string, std::string> CodeIndexService::Locate(std::string_view path) const {
  std::string start = common::IsNullOrWhiteSpace(path) ? FullPath(".") : FullPath(path);
  std::string look_from = start;
  if (!source_tree_.IsDirectory(start)) {
    std::string parent = fs::path(start).parent_path().string();
    if (!parent.empty()) look_from = parent;
  }
  return {start, ProjectRootOf(look_from)};
}

void CodeIndexService::EnumerateFiles(const std::string& directory, const std::string& project_root,
                                      const std::function<void(const SourceEntry&)>& visit) const {
  std::vector<std::string> stack{directory};
  while (!stack.empty()) {
    std::string current = std::move(stack.back());
    stack.pop_back();
    std::optional<std::vector<SourceEntry>> entries = source_tree_.List(current, project_root);
    if (!entries) continue;
    for (SourceEntry& entry : *entries) {
      if (entry.kind == SourceEntry::Kind::kDirectory && !IsExcludedDirectory(entry.name)) {
        stack.push_back(std::move(entry.path));
      }
    }
    for (const SourceEntry& entry : *entries) {
      if (entry.kind != SourceEntry::Kind::kDirectory) visit(entry);
    }
  }
}

/// What the walk found at an entry: a file to parse, or a skipped file with
/// its reason (none for a file of no known language).
struct CodeIndexService::Screening {
  std::optional<Candidate> candidate;
  /// Set for a skipped file: its path relative to the project root.
  std::optional<ci::SkippedFile> skipped;
};

CodeIndexService::Screening CodeIndexService::Screen(const SourceEntry& entry,
                                                     const std::string& project_root) const {
  if (!CodeLanguageRegistry::GetLanguage(entry.path)) return {};  // no known language
  auto skipped = [&](std::string reason) {
    return Screening{
        .skipped = ci::SkippedFile{RelativePath(entry.path, project_root), std::move(reason)}};
  };
  if (entry.kind == SourceEntry::Kind::kSkipped) return skipped(entry.skip_reason);
  std::optional<SourceFileInfo> info = source_tree_.Stat(entry.path);
  if (!info) return skipped("unreadable");
  if (info->size_bytes > kMaxFileBytes) return skipped("size");
  return Screening{
      .candidate = Candidate{entry.path, *CodeLanguageRegistry::GetLanguage(entry.path), *info}};
}

std::optional<CodeIndexService::Candidate> CodeIndexService::Prepare(const std::string& path) const {
  std::optional<std::string> language = CodeLanguageRegistry::GetLanguage(path);
  if (!language) return std::nullopt;
  std::optional<SourceFileInfo> info = source_tree_.Stat(path);
  if (!info || info->size_bytes > kMaxFileBytes) return std::nullopt;
  return Candidate{path, std::move(*language), *info};
}

ci::CodeStructureDocument CodeIndexService::ParseWithFallback(const ci::CodeFileIdentity& file,
                                                              std::string_view text,
                                                              const std::stop_token& stop) const {
  try {
    return providers_.Select(file.language).Parse(file, text, stop);
  } catch (const common::OperationCanceledError&) {
    throw;
  } catch (const common::WorkBudgetExceededError&) {
    throw;  // the fallback's patterns would run out of time the same way
  } catch (const std::exception& failure) {
    const ports::ICodeStructureProvider* fallback = nullptr;
    for (const ports::ICodeStructureProvider* provider : providers_.Providers()) {
      if (provider->Id() == CodeStructureProviderRegistry::kFallbackProviderId) {
        fallback = provider;
        break;
      }
    }
    if (fallback == nullptr) throw;
    ci::CodeStructureDocument document = fallback->Parse(file, text, stop);
    document.diagnostics = document.diagnostics.Append(ci::CodeDiagnostic{
        .id = CodeStableId::ForDiagnostic(file.relative_path, kFallbackCode, 0),
        .file_path = file.relative_path,
        .severity = "warning",
        .code = std::string(kFallbackCode),
        .message = InnermostMessage(failure),
        .span = std::nullopt,
        .provenance = document.provenance});
    return document;
  }
}

ci::CodeStructureDocument CodeIndexService::ParseWithinBudget(const ci::CodeFileIdentity& file,
                                                              std::string_view text,
                                                              const std::stop_token& stop,
                                                              bool& skipped) const {
  skipped = false;
  std::string reason;
  try {
    common::WorkBudgetScope budget(limits_.extraction_budget, ExtractionClock(), stop,
                                   limits_.extraction_work_budget);
    ci::CodeStructureDocument document = ParseWithFallback(file, text, stop);
    // A step without a check inside (the parser's last one) can end well past
    // the budget: the file still took longer than it may, and is skipped.
    common::CheckWorkBudget();
    return document;
  } catch (const common::WorkBudgetExceededError& exceeded) {
    skipped = true;
    reason = exceeded.WorkLimit() != 0
                 ? "its pattern searches went over more than " +
                       std::to_string(exceeded.WorkLimit()) + " bytes of text"
                 : "extracting its facts took more than " +
                       std::to_string(exceeded.Limit().count()) + " ms of CPU time";
  }
  const ports::ICodeStructureProvider& provider = providers_.Select(file.language);
  ci::ProviderProvenance provenance{.provider_id = std::string(provider.Id()),
                                    .provider_version = std::string(provider.Version()),
                                    .query_version = std::string(provider.QueryVersion()),
                                    .fact_kind = "heuristic",
                                    .confidence = 0};
  ci::CodeDiagnostic diagnostic{
      .id = CodeStableId::ForDiagnostic(file.relative_path, kBudgetCode, 0),
      .file_path = file.relative_path,
      .severity = "warning",
      .code = std::string(kBudgetCode),
      .message = "Skipped '" + file.relative_path + "': " + reason + ".",
      .span = std::nullopt,
      .provenance = provenance};
  return ci::CodeStructureDocument{
      .file = file,
      .provenance = provenance,
      .diagnostics = ci::ImmutableList<ci::CodeDiagnostic>(std::vector<ci::CodeDiagnostic>{diagnostic})};
}

common::WorkBudgetScope::Clock CodeIndexService::ExtractionClock() const {
  return limits_.extraction_clock ? limits_.extraction_clock : common::ThreadCpuClock();
}

std::vector<ci::CodeProviderHealth> CodeIndexService::SaveHealth(const std::stop_token& stop) const {
  std::vector<ci::CodeProviderHealth> health = CheckProviderHealth(providers_);
  repository_.SaveProviderHealth(health, stop);
  return health;
}

namespace {

/// What parsing one file gave: its document, or none when the file was
/// skipped before it was read or could not be read.
struct ParsedFile {
  std::optional<ci::CodeStructureDocument> document;
  /// The extraction ran out of its budget: the document holds its warning only.
  bool out_of_time = false;
  /// Without a document: the skipped file and why; none for a file of no
  /// known language.
  std::optional<ci::SkippedFile> skipped;
};

/// Counts of a run, summed as documents are produced.
struct RunTally {
  int32_t indexed = 0;
  int32_t skipped = 0;
  int32_t unchanged = 0;
  int32_t deleted = 0;
  int32_t symbols = 0;
  int32_t references = 0;
  int32_t edges = 0;
  int32_t diagnostics = 0;
  int32_t without_symbols = 0;
  int32_t unsupported = 0;
  std::vector<std::string> warnings;
  std::vector<ci::SkippedFile> skipped_files;

  /// Counts a file that was not parsed: of no known language when
  /// `skipped_file` is none.
  void Skip(std::optional<ci::SkippedFile> skipped_file) {
    ++skipped;
    if (skipped_file) {
      skipped_files.push_back(std::move(*skipped_file));
    } else {
      ++unsupported;
    }
  }

  /// Counts a parsed file and gives back its document to save, if any.
  std::optional<ci::CodeStructureDocument> Count(ParsedFile parsed) {
    if (!parsed.document) {
      Skip(std::move(parsed.skipped));
      return std::nullopt;
    }
    Count(*parsed.document, parsed.out_of_time);
    return std::move(parsed.document);
  }

  /// A document of a file skipped for running out of its budget counts its
  /// diagnostic only.
  void Count(const ci::CodeStructureDocument& document, bool skipped_file) {
    if (skipped_file) {
      ++skipped;
      skipped_files.push_back({document.file.relative_path, "budget"});
      diagnostics += static_cast<int32_t>(document.diagnostics.size());
      for (const ci::CodeDiagnostic& diagnostic : document.diagnostics) warnings.push_back(diagnostic.message);
      return;
    }
    ++indexed;
    for (const ci::CodeDiagnostic& diagnostic : document.diagnostics) {
      if (diagnostic.code == ci::kNoSymbolsDiagnosticCode) ++without_symbols;
    }
    symbols += static_cast<int32_t>(document.symbols.size());
    references += static_cast<int32_t>(document.references.size());
    edges += static_cast<int32_t>(document.dependency_edges.size());
    diagnostics += static_cast<int32_t>(document.diagnostics.size());
  }

  ci::CodeIndexResult Result(std::vector<ci::CodeProviderHealth> health) const {
    return {.files_indexed = indexed,
            .files_skipped = skipped,
            .files_unchanged = unchanged,
            .files_deleted = deleted,
            .symbol_count = symbols,
            .reference_count = references,
            .edge_count = edges,
            .diagnostic_count = diagnostics,
            .provider_health = ci::ImmutableList<ci::CodeProviderHealth>(std::move(health)),
            .files_without_symbols = without_symbols,
            .warnings = ci::ImmutableList<std::string>(warnings),
            .files_unsupported = unsupported,
            .skipped_files = ci::ImmutableList<ci::SkippedFile>(skipped_files)};
  }
};

ci::CodeFileIdentity Identity(const std::string& path, const std::string& project_root,
                              const std::string& language, const SourceFileInfo& info,
                              std::string_view text, std::optional<std::string> blob_oid) {
  return {.project_root = project_root,
          .path = path,
          .relative_path = RelativePath(path, project_root),
          .language = language,
          .content_hash = common::Sha256Hex(text),
          .size_bytes = info.size_bytes,
          .indexed_at = common::DateTimeOffset::UtcNow(),
          .git_blob_oid = std::move(blob_oid),
          .mtime_ms = info.mtime_ms};
}

std::optional<std::string> LookUp(const std::optional<std::unordered_map<std::string, std::string>>& oids,
                                  const std::string& path, const std::string& project_root) {
  if (!oids) return std::nullopt;
  auto found = oids->find(GitPath(RelativePath(path, project_root)));
  if (found == oids->end()) return std::nullopt;
  return found->second;
}

}  // namespace

namespace {

void Report(const CodeIndexProgressSink& progress, std::string_view phase, size_t done = 0,
            size_t total = 0) {
  if (progress) progress(CodeIndexProgress{phase, done, total});
}

}  // namespace

/// Marks the project's index as being rewritten, keeping the start of an
/// earlier run that did not finish; gives that earlier start, if any.
std::optional<std::string> CodeIndexService::BeginIndexRun(const std::string& project_root,
                                                           const std::stop_token& stop) const {
  std::optional<std::string> unfinished = repository_.UnfinishedIndexRun(project_root, stop);
  if (!unfinished)
    repository_.MarkIndexRun(project_root, common::FormatUniversalSortable(common::UtcNow()), stop);
  return unfinished;
}

void CodeIndexService::EndIndexRun(const std::string& project_root,
                                   const std::stop_token& stop) const {
  // A save the store could not keep leaves the index as incomplete as a stop.
  if (!repository_.StorageProblem(stop)) repository_.MarkIndexRun(project_root, std::nullopt, stop);
}

ci::CodeIndexResult CodeIndexService::IndexFull(std::string_view path, std::stop_token stop,
                                                const CodeIndexProgressSink& progress) const {
  auto [start, project_root] = Locate(path);
  Report(progress, "scanning");
  std::optional<std::unordered_map<std::string, std::string>> oids =
      git_provider_.GetCleanBlobOids(project_root, stop);
  RunTally tally;
  Batch batch(repository_, limits_);
  auto parse = [&](const SourceEntry& entry) {
    common::ThrowIfCancellationRequested(stop);
    ParsedFile parsed;
    Screening screened = Screen(entry, project_root);
    if (!screened.candidate) {
      parsed.skipped = std::move(screened.skipped);
      return parsed;
    }
    const Candidate& candidate = *screened.candidate;
    std::optional<std::string> text =
        source_tree_.ReadText(entry.path, project_root, kMaxFileBytes);
    if (!text) {
      parsed.skipped = ci::SkippedFile{RelativePath(entry.path, project_root), "unreadable"};
      return parsed;
    }
    ci::CodeFileIdentity file =
        Identity(entry.path, project_root, candidate.language, candidate.info, *text,
                 LookUp(oids, entry.path, project_root));
    parsed.document = ParseWithinBudget(file, *text, stop, parsed.out_of_time);
    return parsed;
  };
  // The walk comes first, so that progress can count against a total.
  std::vector<SourceEntry> entries;
  if (source_tree_.IsDirectory(start)) {
    EnumerateFiles(start, project_root, [&](const SourceEntry& entry) { entries.push_back(entry); });
  } else {
    entries.push_back(SourceEntry{start, fs::path(start).filename().string(), SourceEntry::Kind::kFile});
  }
  // From the first write until the last save, the index is incomplete: a
  // run that ends early leaves it marked so.
  std::optional<std::string> unfinished = BeginIndexRun(project_root, stop);
  common::RunInOrder(
      entries.size(), limits_.parse_threads, [&](size_t i) { return parse(entries[i]); },
      [&](size_t i, ParsedFile parsed) {
        if (auto document = tally.Count(std::move(parsed))) batch.Add(std::move(*document));
        Report(progress, "parsing", i + 1, entries.size());
      });
  Report(progress, "saving", entries.size(), entries.size());
  batch.Flush();
  std::vector<ci::CodeProviderHealth> health = SaveHealth(stop);
  // A run over part of the project completes only what it covered.
  if (start == project_root || !unfinished) EndIndexRun(project_root, stop);
  return tally.Result(std::move(health));
}

ci::CodeIndexResult CodeIndexService::IndexIncremental(std::string_view path, std::stop_token stop,
                                                       const CodeIndexProgressSink& progress) const {
  std::string project_root = Locate(path).second;
  Report(progress, "scanning");
  std::unordered_map<std::string, ci::FileIndexState> stored = repository_.QueryFileStates(project_root, stop);
  std::optional<std::unordered_map<std::string, std::string>> oids =
      git_provider_.GetCleanBlobOids(project_root, stop);

  struct Stale {
    Candidate candidate;
    std::optional<std::string> oid;
  };
  RunTally tally;
  std::vector<Stale> stale;
  std::unordered_set<std::string> seen;
  EnumerateFiles(project_root, project_root, [&](const SourceEntry& entry) {
    common::ThrowIfCancellationRequested(stop);
    Screening screened = Screen(entry, project_root);
    if (!screened.candidate) {
      tally.Skip(std::move(screened.skipped));
      return;
    }
    std::optional<Candidate>& candidate = screened.candidate;
    seen.insert(entry.path);
    auto state = stored.find(entry.path);
    bool has_state = state != stored.end();
    if (oids) {
      auto oid = oids->find(GitPath(RelativePath(entry.path, project_root)));
      if (oid != oids->end()) {
        if (!has_state || state->second.git_blob_oid != oid->second) {
          stale.push_back({std::move(*candidate), oid->second});
        } else {
          ++tally.unchanged;
        }
        return;
      }
    }
    bool unchanged = has_state && state->second.mtime_ms == candidate->info.mtime_ms &&
                     state->second.size_bytes == candidate->info.size_bytes;
    if (unchanged) {
      ++tally.unchanged;
    } else {
      stale.push_back({std::move(*candidate), std::nullopt});
    }
  });

  std::vector<std::string> gone;
  for (const auto& [absolute_path, state] : stored) {
    if (!seen.contains(absolute_path)) gone.push_back(absolute_path);
  }
  // Only a run that writes marks the index; one with nothing to do finds
  // every file current, which completes an index an earlier run left partial.
  bool writes = !stale.empty() || !gone.empty();
  std::optional<std::string> unfinished = writes
                                              ? BeginIndexRun(project_root, stop)
                                              : repository_.UnfinishedIndexRun(project_root, stop);
  for (const std::string& absolute_path : gone) {
    repository_.DeleteFile(project_root, absolute_path, stop);
    ++tally.deleted;
  }

  Batch batch(repository_, limits_);
  auto parse = [&](Stale& entry) {
    common::ThrowIfCancellationRequested(stop);
    ParsedFile parsed;
    const Candidate& candidate = entry.candidate;
    std::optional<std::string> text = source_tree_.ReadText(candidate.path, project_root, kMaxFileBytes);
    if (!text) {
      parsed.skipped = ci::SkippedFile{RelativePath(candidate.path, project_root), "unreadable"};
      return parsed;
    }
    ci::CodeFileIdentity file = Identity(candidate.path, project_root, candidate.language, candidate.info,
                                         *text, std::move(entry.oid));
    parsed.document = ParseWithinBudget(file, *text, stop, parsed.out_of_time);
    return parsed;
  };
  common::RunInOrder(
      stale.size(), limits_.parse_threads, [&](size_t i) { return parse(stale[i]); },
      [&](size_t i, ParsedFile parsed) {
        if (auto document = tally.Count(std::move(parsed))) batch.Add(std::move(*document));
        Report(progress, "parsing", i + 1, stale.size());
      });
  Report(progress, "saving", stale.size(), stale.size());
  batch.Flush();
  std::vector<ci::CodeProviderHealth> health = SaveHealth(stop);
  if (writes || unfinished) EndIndexRun(project_root, stop);
  return tally.Result(std::move(health));
}

std::optional<std::string> CodeIndexService::StorageProblem(std::stop_token stop) const {
  return repository_.StorageProblem(stop);
}

void CodeIndexService::EnsureFresh(const std::string& file_path, std::stop_token stop) const {
  std::optional<SourceFileInfo> info = source_tree_.Stat(file_path);
  if (!info) return;
  std::string directory = fs::path(file_path).parent_path().string();
  std::string project_root = ProjectRootOf(directory.empty() ? file_path : directory);
  std::optional<std::string> oid = git_provider_.GetCleanBlobOid(file_path, project_root, stop);
  std::optional<ci::FileIndexState> state = repository_.QueryFileState(project_root, file_path, stop);
  if (oid) {
    if (!state || state->git_blob_oid != oid) ReIndexFile(file_path, project_root, std::move(oid), stop);
    return;
  }
  if (state && state->mtime_ms == info->mtime_ms && state->size_bytes == info->size_bytes) return;
  ReIndexFile(file_path, project_root, std::nullopt, stop);
}

void CodeIndexService::ReIndexFile(const std::string& file_path, const std::string& project_root,
                                   std::optional<std::string> blob_oid, const std::stop_token& stop) const {
  std::optional<Candidate> candidate = Prepare(file_path);
  if (!candidate) return;
  std::optional<std::string> text = source_tree_.ReadText(file_path, project_root, kMaxFileBytes);
  if (!text) return;
  try {
    ci::CodeFileIdentity file = Identity(file_path, project_root, candidate->language, candidate->info, *text,
                                         std::move(blob_oid));
    common::WorkBudgetScope budget(limits_.extraction_budget, ExtractionClock(), stop,
                                   limits_.extraction_work_budget);
    ci::CodeStructureDocument document = providers_.Select(file.language).Parse(file, *text, stop);
    common::CheckWorkBudget();  // as in a full run: a parse that ended past the budget is not kept
    repository_.SaveDocuments(std::span<const ci::CodeStructureDocument>(&document, 1), stop);
  } catch (const common::OperationCanceledError&) {
    throw;
  } catch (const std::exception&) {
    // A re-index that fails leaves the stored state as it was.
  }
}

}  // namespace drov::application::services

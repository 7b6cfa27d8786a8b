#include "application/services/code_index_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/cancellation.h"
#include "infrastructure/code_intelligence/regex_fallback_code_structure_provider.h"
#include "infrastructure/code_intelligence/sqlite_code_index_repository.h"
#include "infrastructure/code_intelligence/system_source_tree.h"
#include "infrastructure/project_root/git_project_root_detector.h"
#include "infrastructure/storage/drov_data_options.h"
#include "infrastructure/storage/sqlite_schema_initializer.h"
#include "test_support.h"

namespace drov::application::services {
namespace {

namespace fs = std::filesystem;
namespace ci = sdk::code_intelligence;
using drov::testing::TempDir;
using infrastructure::code_intelligence::RegexFallbackCodeStructureProvider;
using infrastructure::code_intelligence::SqliteCodeIndexRepository;
using infrastructure::code_intelligence::SystemSourceTree;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

/// Git answers set by the test; no git at all by default.
class FakeGit : public ports::IGitFileStateProvider {
 public:
  std::optional<std::unordered_map<std::string, std::string>> GetCleanBlobOids(std::string_view,
                                                                               std::stop_token) const override {
    return oids;
  }
  std::optional<std::string> GetCleanBlobOid(std::string_view file_path, std::string_view project_root,
                                             std::stop_token) const override {
    if (!oids) return std::nullopt;
    auto found = oids->find(fs::path(file_path).lexically_relative(project_root).string());
    if (found == oids->end()) return std::nullopt;
    return found->second;
  }
  std::optional<std::unordered_map<std::string, std::string>> oids;
};

/// The real file system, with reads counted and made to fail for some names.
class WatchedTree : public SystemSourceTree {
 public:
  std::optional<std::string> ReadText(const std::string& path, const std::string& root,
                                      size_t max_bytes) const override {
    {
      std::lock_guard lock(mutex);  // runs may read on several threads
      ++reads;
      last_read = path;
    }
    if (unreadable.contains(fs::path(path).filename().string())) return std::nullopt;
    return SystemSourceTree::ReadText(path, root, max_bytes);
  }
  mutable std::mutex mutex;
  mutable int reads = 0;
  mutable std::string last_read;
  std::set<std::string> unreadable;
};

/// The real store, with the size of every saved batch recorded.
class RecordingStore : public SqliteCodeIndexRepository {
 public:
  using SqliteCodeIndexRepository::SqliteCodeIndexRepository;
  void SaveDocuments(std::span<const ci::CodeStructureDocument> documents, std::stop_token stop) const override {
    batches.push_back(documents.size());
    SqliteCodeIndexRepository::SaveDocuments(documents, stop);
  }
  void SaveDocumentBatch(std::span<const ci::CodeStructureDocument> documents,
                         std::stop_token stop) const override {
    batches.push_back(documents.size());
    if (before_batch) before_batch();
    SqliteCodeIndexRepository::SaveDocumentBatch(documents, stop);
  }
  mutable std::vector<size_t> batches;
  std::function<void()> before_batch;
};

/// Takes Python files and fails on every one whose text holds "boom"; can
/// request a stop after a number of parses.
class GrammarProvider : public ports::ICodeStructureProvider {
 public:
  std::string_view Id() const override { return "tree-sitter"; }
  std::string_view Version() const override { return "1.3.0"; }
  std::string_view QueryVersion() const override { return "q"; }
  bool CanHandle(std::string_view language) const override { return language == "python"; }
  ci::CodeProviderHealth CheckHealth() const override {
    return {.provider_id = "tree-sitter", .status = "ok", .message = "fine"};
  }
  ci::CodeStructureDocument Parse(const ci::CodeFileIdentity& file, std::string_view content,
                                  std::stop_token stop) const override {
    common::ThrowIfCancellationRequested(stop);
    if (++parses == stop_after && stopper) stopper->request_stop();
    if (content.find("boom") != std::string_view::npos) {
      try {
        throw std::runtime_error("grammar exploded");
      } catch (...) {
        std::throw_with_nested(std::runtime_error("parse failed"));
      }
    }
    return fallback.Parse(file, content, stop);
  }
  mutable std::atomic<int> parses{0};
  int stop_after = -1;
  std::stop_source* stopper = nullptr;
  RegexFallbackCodeStructureProvider fallback;
};

class CodeIndexServiceTest : public ::testing::Test {
 protected:
  CodeIndexServiceTest() { fs::create_directories(root_ / ".drov"); }

  fs::path Write(const std::string& relative, const std::string& content) {
    return dir_.Write("proj/" + relative, content);
  }
  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }
  CodeIndexService Service(CodeIndexService::Limits limits = {}) const {
    return CodeIndexService(detector_, registry_, store_, git_, tree_, limits);
  }
  std::vector<std::string> IndexedFiles() const {
    std::vector<std::string> files;
    for (const auto& [path, state] : store_.QueryFileStates(root_.string(), {})) {
      files.push_back(fs::path(path).lexically_relative(root_).string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  std::vector<std::string> SymbolNames() const {
    std::vector<std::string> names;
    for (const ci::CodeSymbol& symbol : store_.QuerySymbols(root_.string(), {}, {})) names.push_back(symbol.name);
    return names;
  }
  static void SetMtime(const fs::path& path, int64_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  TempDir dir_;
  fs::path root_ = dir_.path() / "proj";
  infrastructure::project_root::GitProjectRootDetector detector_;
  GrammarProvider grammar_;
  RegexFallbackCodeStructureProvider fallback_;
  CodeStructureProviderRegistry registry_{{&grammar_, &fallback_}};
  infrastructure::storage::DrovDataOptions options_{(dir_.path() / "data").string()};
  infrastructure::storage::SqliteSchemaInitializer gate_{options_};
  RecordingStore store_{options_, gate_};
  FakeGit git_;
  WatchedTree tree_;
};

TEST_F(CodeIndexServiceTest, WalkGivesADirectorysFilesBeforeItsSubdirectoriesAndLeavesExcludedOnesOut) {
  Write("top.py", "");
  Write("build", "a file named like an excluded directory");
  Write("src/a.py", "");
  Write("src/deep/b.py", "");
  for (const char* excluded : {"node_modules", "bin", "Obj", ".git", "src/BUILD", "src/deep/target", ".vscode"}) {
    Write(std::string(excluded) + "/hidden.py", "");
  }
  std::vector<std::string> walked;
  Service().EnumerateFiles(root_.string(), root_.string(), [&](const ports::SourceEntry& entry) {
    walked.push_back(fs::path(entry.path).lexically_relative(root_).string());
  });
  EXPECT_THAT(walked, UnorderedElementsAre("top.py", "build", "src/a.py", "src/deep/b.py"));
  // Depth-first: a directory's own files come before those of its subdirectories.
  auto at = [&](const std::string& name) { return std::find(walked.begin(), walked.end(), name) - walked.begin(); };
  EXPECT_LT(at("top.py"), at("src/a.py"));
  EXPECT_LT(at("build"), at("src/a.py"));
  EXPECT_LT(at("src/a.py"), at("src/deep/b.py"));
}

TEST_F(CodeIndexServiceTest, FullRunIndexesWhatHasALanguageAndFitsTheCap) {
  Write("a.py", "def save():\n    pass\n");
  Write("notes.txt", "no language");
  Write("exact.py", std::string(1'000'000, '#'));
  Write("over.py", std::string(1'000'001, '#'));
  Write("docs/guide.md", "# Guide\n");
  ci::CodeIndexResult result = Service().IndexFull(root_.string(), {});
  EXPECT_EQ(result.files_indexed, 3);
  EXPECT_EQ(result.files_skipped, 2);
  EXPECT_EQ(result.files_deleted, 0);
  EXPECT_THAT(IndexedFiles(), ElementsAre("a.py", "docs/guide.md", "exact.py"));
  EXPECT_THAT(SymbolNames(), ::testing::Contains("save"));
  ASSERT_EQ(result.provider_health.size(), 2u);
  EXPECT_EQ(result.provider_health[0].provider_id, "tree-sitter");
  EXPECT_EQ(result.provider_health[1].provider_id, "regex-fallback");
}

TEST_F(CodeIndexServiceTest, FullRunCoversOnlyTheNamedFileOrSubtree) {
  Write("a.py", "def a(): pass\n");
  Write("src/b.py", "def b(): pass\n");
  Write("src/c.py", "def c(): pass\n");
  EXPECT_EQ(Service().IndexFull(Path("src/b.py"), {}).files_indexed, 1);
  EXPECT_THAT(IndexedFiles(), ElementsAre("src/b.py"));
  EXPECT_EQ(Service().IndexFull(Path("src"), {}).files_indexed, 2);
  EXPECT_THAT(IndexedFiles(), ElementsAre("src/b.py", "src/c.py"));
  // Facts are keyed by the project found above the subtree.
  EXPECT_EQ(store_.QueryFileStates(Path("src"), {}).size(), 0u);
}

TEST_F(CodeIndexServiceTest, IncrementalRunsParseChangesAndDropVanishedFiles) {
  fs::path a = Write("a.py", "def a(): pass\n");
  fs::path b = Write("b.py", "def b(): pass\n");
  Write("c.txt", "");
  SetMtime(a, 1'700'000'000);
  SetMtime(b, 1'700'000'000);
  CodeIndexService service = Service();

  ci::CodeIndexResult first = service.IndexIncremental(Path("a.py"), {});
  EXPECT_EQ(first.files_indexed, 2);
  EXPECT_EQ(first.files_skipped, 1);

  store_.batches.clear();
  ci::CodeIndexResult second = service.IndexIncremental(root_.string(), {});
  EXPECT_EQ(second.files_indexed, 0);
  EXPECT_EQ(second.files_skipped, 1);
  EXPECT_EQ(second.files_deleted, 0);
  EXPECT_THAT(store_.batches, IsEmpty());

  // Same size within the same millisecond: not looked at again.
  std::ofstream(a) << "def z(): pass\n";
  SetMtime(a, 1'700'000'000);
  EXPECT_EQ(service.IndexIncremental(root_.string(), {}).files_indexed, 0);
  SetMtime(a, 1'700'000'001);
  EXPECT_EQ(service.IndexIncremental(root_.string(), {}).files_indexed, 1);
  EXPECT_THAT(SymbolNames(), UnorderedElementsAre("z", "b"));

  // Removed, and grown past the cap: both deleted from the store.
  fs::remove(b);
  std::ofstream(a) << std::string(1'000'001, '#');
  ci::CodeIndexResult third = service.IndexIncremental(root_.string(), {});
  EXPECT_EQ(third.files_deleted, 2);
  EXPECT_EQ(third.files_skipped, 2);
  EXPECT_THAT(IndexedFiles(), IsEmpty());
}

TEST_F(CodeIndexServiceTest, GitBlobIdsDecideForCleanFilesWithoutLookingAtTimes) {
  fs::path a = Write("a.py", "def a(): pass\n");
  git_.oids = {{{"a.py", "1111"}}};
  CodeIndexService service = Service();
  EXPECT_EQ(service.IndexIncremental(root_.string(), {}).files_indexed, 1);
  EXPECT_EQ(store_.QueryFileStates(root_.string(), {}).begin()->second.git_blob_oid, "1111");

  SetMtime(a, 1'600'000'000);  // a touched clean file keeps its blob id
  EXPECT_EQ(service.IndexIncremental(root_.string(), {}).files_indexed, 0);
  git_.oids = {{{"a.py", "2222"}}};
  EXPECT_EQ(service.IndexIncremental(root_.string(), {}).files_indexed, 1);
  // No longer clean: times decide, and the stored state has the old times.
  git_.oids.emplace();
  EXPECT_EQ(service.IndexIncremental(root_.string(), {}).files_indexed, 0);
}

TEST_F(CodeIndexServiceTest, AFailingProviderGivesTheFallbackDocumentAndAWarning) {
  Write("bad.py", "def boom(): pass\n");
  Write("good.py", "def fine(): pass\n");
  ci::CodeIndexResult result = Service().IndexFull(root_.string(), {});
  EXPECT_EQ(result.files_indexed, 2);
  EXPECT_EQ(result.diagnostic_count, 1);
  std::vector<ci::CodeDiagnostic> diagnostics = store_.QueryDiagnostics(root_.string(), {});
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].file_path, "bad.py");
  EXPECT_EQ(diagnostics[0].severity, "warning");
  EXPECT_EQ(diagnostics[0].code, "provider-fallback");
  EXPECT_EQ(diagnostics[0].message, "grammar exploded");  // the inner cause
  EXPECT_EQ(diagnostics[0].provenance.provider_id, "regex-fallback");
  EXPECT_FALSE(diagnostics[0].span.has_value());
  EXPECT_THAT(SymbolNames(), UnorderedElementsAre("boom", "fine"));
}

TEST_F(CodeIndexServiceTest, DocumentsAreSavedInBoundedBatchesWithTheSameOutcome) {
  for (int i = 0; i < 5; ++i) Write("f" + std::to_string(i) + ".py", "def f" + std::to_string(i) + "(): pass\n");
  ci::CodeIndexResult result = Service({.batch_documents = 2}).IndexFull(root_.string(), {});
  EXPECT_THAT(store_.batches, ElementsAre(2u, 2u, 1u));
  EXPECT_EQ(result.files_indexed, 5);
  EXPECT_EQ(SymbolNames().size(), 5u);

  store_.batches.clear();
  Service({.batch_facts = 1}).IndexFull(root_.string(), {});
  EXPECT_THAT(store_.batches, ElementsAre(1u, 1u, 1u, 1u, 1u));

  // Small first, so that saving starts early, then doubling up to the limit.
  for (int i = 5; i < 12; ++i)
    Write("f" + std::to_string(i) + ".py", "def f" + std::to_string(i) + "(): pass\n");
  store_.batches.clear();
  result =
      Service({.batch_documents = 4, .first_batch_documents = 1}).IndexFull(root_.string(), {});
  EXPECT_THAT(store_.batches, ElementsAre(1u, 2u, 4u, 4u, 1u));
  EXPECT_EQ(result.files_indexed, 12);
  EXPECT_EQ(SymbolNames().size(), 12u);
}

// While a batch saves, the next one waits its turn and a third fills; the
// parse then waits for the save, which bounds what a run holds.
TEST_F(CodeIndexServiceTest, ParsingGoesOnWhileABatchSavesUpToTwoBatchesAhead) {
  for (int i = 0; i < 8; ++i) Write("f" + std::to_string(i) + ".py", "def f" + std::to_string(i) + "(): pass\n");
  int parsed_while_first_saves = -1;
  store_.before_batch = [&, first = true]() mutable {
    if (!std::exchange(first, false)) return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (grammar_.parses < 6 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // time for a parse too many
    parsed_while_first_saves = grammar_.parses;
  };
  ci::CodeIndexResult result =
      Service({.batch_documents = 2, .first_batch_documents = 2}).IndexFull(root_.string(), {});
  EXPECT_EQ(parsed_while_first_saves, 6);
  EXPECT_THAT(store_.batches, ElementsAre(2u, 2u, 2u, 2u));
  EXPECT_EQ(result.files_indexed, 8);
  EXPECT_EQ(SymbolNames().size(), 8u);
}

// Files parsed on several threads are kept, counted and saved in the walk's
// order, as on one: unreadable files, a failing provider and batch
// boundaries included.
TEST_F(CodeIndexServiceTest, ParsingOnSeveralThreadsSavesWhatOneThreadSaves) {
  for (int i = 0; i < 30; ++i) {
    Write("d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".py",
          "def f" + std::to_string(i) + "(): pass\n" + (i == 7 ? "boom\n" : ""));
  }
  tree_.unreadable = {"f4.py", "f21.py"};
  auto run = [&](size_t threads) {
    store_.batches.clear();
    CodeIndexService::Limits limits{
        .batch_documents = 8, .first_batch_documents = 2, .parse_threads = threads};
    ci::CodeIndexResult result = Service(limits).IndexFull(root_.string(), {});
    EXPECT_EQ(result.files_indexed, 28);
    EXPECT_EQ(result.files_skipped, 2);
    EXPECT_EQ(result.diagnostic_count, 1);
    return std::tuple(store_.batches, SymbolNames(), IndexedFiles());
  };
  auto one = run(1);
  EXPECT_EQ(std::get<1>(one).size(), 28u);
  EXPECT_EQ(run(4), one);

  // An incremental run on several threads parses the changed files only.
  std::ofstream(Path("d0/f0.py")) << "def changed(): pass\n";
  SetMtime(Path("d0/f0.py"), 1'000'000);
  ci::CodeIndexResult changed = Service({.parse_threads = 4}).IndexIncremental(root_.string(), {});
  EXPECT_EQ(changed.files_indexed, 1);
  EXPECT_THAT(SymbolNames(), ::testing::Contains("changed"));
}

TEST_F(CodeIndexServiceTest, CancellationStopsBeforeTheNextFileAndKeepsSavedBatches) {
  for (int i = 0; i < 4; ++i) Write("f" + std::to_string(i) + ".py", "def f" + std::to_string(i) + "(): pass\n");
  std::stop_source stop;
  grammar_.stopper = &stop;
  grammar_.stop_after = 2;
  EXPECT_THROW(Service({.batch_documents = 1}).IndexIncremental(root_.string(), stop.get_token()),
               common::OperationCanceledError);
  // The stop came while the second file was parsed: its save is abandoned,
  // the first file's batch stays, and no further file is parsed.
  EXPECT_EQ(grammar_.parses, 2);
  EXPECT_EQ(IndexedFiles().size(), 1u);
  // The next run does the rest.
  ci::CodeIndexResult rest = Service().IndexIncremental(root_.string(), {});
  EXPECT_EQ(rest.files_indexed, 3);
  EXPECT_EQ(IndexedFiles().size(), 4u);
}

TEST_F(CodeIndexServiceTest, AStaleFileThatCannotBeReadCountsAsSkippedOnly) {
  Write("a.py", "def a(): pass\n");
  Write("locked.py", "def b(): pass\n");
  tree_.unreadable = {"locked.py"};
  ci::CodeIndexResult result = Service().IndexIncremental(root_.string(), {});
  EXPECT_EQ(result.files_indexed, 1);
  EXPECT_EQ(result.files_skipped, 1);
}

// Entries that must never be opened, or that would pull text from outside the
// project, are skipped; a directory link is passed over (no cycle, no count).
TEST_F(CodeIndexServiceTest, SpecialFilesAndLinksAreSkippedWithoutBeingOpened) {
  Write("a.py", "def inside(): pass\n");
  fs::path outside = dir_.Write("secret.py", "def secret(): pass\n");
  ASSERT_EQ(::mkfifo(Path("x.py").c_str(), 0600), 0);
  fs::create_symlink(outside, Path("outside.py"));
  fs::create_symlink(Path("a.py"), Path("inside_link.py"));
  fs::create_symlink(Path("missing.py"), Path("dangling.py"));
  fs::create_symlink(Path("loop.py"), Path("loop.py"));
  fs::create_directory_symlink("..", Path("up"));
  Write("big.py", std::string(1'000'001, '#'));
  Write(std::string("bad\xff") + ".py", "def invalid_name(): pass\n");

  ci::CodeIndexResult result = Service().IndexIncremental(root_.string(), {});
  EXPECT_EQ(result.files_indexed, 2);   // a.py and the link to it
  EXPECT_EQ(result.files_skipped, 6);   // FIFO, outside, dangling, loop, big, invalid name
  EXPECT_THAT(SymbolNames(), UnorderedElementsAre("inside", "inside"));
}

TEST_F(CodeIndexServiceTest, EnsureFreshReindexesOnlyAnOutdatedFile) {
  fs::path guide = Write("docs/guide.md", "# One\n");
  CodeIndexService service = Service();
  service.EnsureFresh(Path("docs/missing.md"), {});
  EXPECT_THAT(IndexedFiles(), IsEmpty());

  service.EnsureFresh(guide.string(), {});
  EXPECT_THAT(IndexedFiles(), ElementsAre("docs/guide.md"));
  int reads = tree_.reads;
  service.EnsureFresh(guide.string(), {});
  EXPECT_EQ(tree_.reads, reads);  // same time and size: not read again

  std::ofstream(guide) << "# One\n## Two\n";
  service.EnsureFresh(guide.string(), {});
  EXPECT_EQ(tree_.reads, reads + 1);

  // A clean file whose stored blob id matches is neither read nor parsed.
  git_.oids = {{{"docs/guide.md", "abcd"}}};
  service.EnsureFresh(guide.string(), {});
  EXPECT_EQ(tree_.reads, reads + 2);
  service.EnsureFresh(guide.string(), {});
  EXPECT_EQ(tree_.reads, reads + 2);
}

/// A clock that moves one millisecond each time it is read, so a file's
/// extraction "takes" as long as the checks it makes.
struct SteppingClock {
  std::shared_ptr<std::chrono::steady_clock::time_point> now =
      std::make_shared<std::chrono::steady_clock::time_point>();
  std::chrono::steady_clock::time_point operator()() const {
    return *now += std::chrono::milliseconds(1);
  }
};

std::string ManyFunctions(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "def slow" + std::to_string(i) + "(): return helper(x)\n";
  return text;
}

// A file whose extraction runs past the budget is skipped with a warning
// naming it, its earlier facts go, and the files around it are indexed. The
// budget is counted per file: many small files never add up to a skip.
TEST_F(CodeIndexServiceTest, AFileThatRunsOutOfTimeIsSkippedWithAWarningAndTheRunGoesOn) {
  for (int i = 0; i < 5; ++i) Write("small" + std::to_string(i) + ".py", "def quick" + std::to_string(i) + "(): pass\n");
  Write("big.py", ManyFunctions(100));
  Service().IndexFull(root_.string(), {});
  ASSERT_EQ(SymbolNames().size(), 105u);  // with the default budget, everything

  CodeIndexService::Limits tight{.extraction_budget = std::chrono::milliseconds(200),
                                 .extraction_clock = SteppingClock()};
  for (bool incremental : {false, true}) {
    SCOPED_TRACE(incremental ? "incremental" : "full");
    if (incremental) {
      Write("big.py", ManyFunctions(90));
      SetMtime(Path("big.py"), 1'000'000);
    }
    ci::CodeIndexResult result = incremental ? Service(tight).IndexIncremental(root_.string(), {})
                                             : Service(tight).IndexFull(root_.string(), {});
    EXPECT_EQ(result.files_indexed, incremental ? 0 : 5);
    EXPECT_EQ(result.files_skipped, 1);
    EXPECT_EQ(result.diagnostic_count, 1);
    EXPECT_EQ(result.symbol_count, incremental ? 0 : 5);
    // The run's output names the file and says why.
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_THAT(result.warnings[0], ::testing::HasSubstr("'big.py'"));
    EXPECT_THAT(result.warnings[0], ::testing::HasSubstr("200 ms of CPU time"));
    std::vector<ci::CodeDiagnostic> diagnostics = store_.QueryDiagnostics(root_.string(), {});
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].file_path, "big.py");
    EXPECT_EQ(diagnostics[0].severity, "warning");
    EXPECT_EQ(diagnostics[0].code, "extraction-budget");
    EXPECT_THAT(diagnostics[0].message, ::testing::HasSubstr("'big.py'"));
    EXPECT_THAT(diagnostics[0].message, ::testing::HasSubstr("200 ms"));
    EXPECT_THAT(SymbolNames(), UnorderedElementsAre("quick0", "quick1", "quick2", "quick3", "quick4"));
  }
  // Recorded as it is: an unchanged file is not tried again.
  int reads = tree_.reads;
  ci::CodeIndexResult again = Service(tight).IndexIncremental(root_.string(), {});
  EXPECT_EQ(again.files_skipped, 0);
  EXPECT_EQ(tree_.reads, reads);
}

// The budget counts work done, not time: with a clock that runs a minute
// per read (a machine as busy as can be) and one that stands still, the same
// file is skipped, the same files are indexed, and the run names it.
TEST_F(CodeIndexServiceTest, TheWorkBudgetGivesTheSameAnswerOnABusyMachine) {
  for (int i = 0; i < 3; ++i)
    Write("small" + std::to_string(i) + ".py", "def quick" + std::to_string(i) + "(): pass\n");
  Write("big.py", ManyFunctions(100));
  auto busy = [now = std::chrono::steady_clock::time_point()]() mutable {
    return now += std::chrono::minutes(1);
  };
  auto idle = [] { return std::chrono::steady_clock::time_point(); };
  for (const common::WorkBudgetScope::Clock& clock :
       {common::WorkBudgetScope::Clock(busy), common::WorkBudgetScope::Clock(idle)}) {
    CodeIndexService::Limits limits{.extraction_work_budget = 5000,
                                    .extraction_budget = std::chrono::hours(24 * 365),
                                    .extraction_clock = clock};
    ci::CodeIndexResult result = Service(limits).IndexFull(root_.string(), {});
    EXPECT_EQ(result.files_indexed, 3);
    EXPECT_EQ(result.files_skipped, 1);
    ASSERT_EQ(result.skipped_files.size(), 1u);
    EXPECT_EQ(result.skipped_files[0], (ci::SkippedFile{"big.py", "budget"}));
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0],
              "Skipped 'big.py': its pattern searches went over more than 5000 bytes of text.");
    EXPECT_THAT(SymbolNames(), UnorderedElementsAre("quick0", "quick1", "quick2"));
  }
}

// A file of code in which the patterns find no declaration is counted, and
// its diagnostic names it; files with declarations, and files of languages
// without declaration patterns, are not.
TEST_F(CodeIndexServiceTest, FilesWithoutSymbolsAreCountedAndNamed) {
  Write("a.py", "def run(): pass\n");
  Write("constants.py", "LIMIT = 10\nNAMES = ['a', 'b']\n");
  Write("settings.json", "[1, 2]\n");
  ci::CodeIndexResult result = Service().IndexFull(root_.string(), {});
  EXPECT_EQ(result.files_indexed, 3);
  EXPECT_EQ(result.files_without_symbols, 1);
  std::vector<ci::CodeDiagnostic> diagnostics = store_.QueryDiagnostics(root_.string(), {});
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].file_path, "constants.py");
  EXPECT_EQ(diagnostics[0].code, "no-symbols");
  EXPECT_TRUE(result.warnings.empty());
}

// Machine-made text on which the patterns are slow ends at the budget, as a
// skip with its warning. Some shapes make one search slow (a megabyte of
// "class A(" kept a single search busy for a minute), others make every
// search slow. The bound on the time only guards against a hang.
TEST_F(CodeIndexServiceTest, SlowShapesOfMachineMadeTextEndAtTheBudget) {
  auto repeat = [](std::string_view piece) {
    std::string text;
    while (text.size() + piece.size() <= 950'000) text += piece;
    return text;
  };
  const std::map<std::string, std::string> shapes = {
      {"bases.py", repeat("class A(")},
      {"Bases.cs", repeat("public class A : ")},
      {"Bases.java", repeat("class A implements ")},
      {"generics.ts", repeat("a<")},
  };
  for (const auto& [name, text] : shapes) Write(name, text);
  auto began = std::chrono::steady_clock::now();
  ci::CodeIndexResult result =
      Service({.extraction_budget = std::chrono::milliseconds(100)}).IndexFull(root_.string(), {});
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
  std::set<std::string> skipped;
  for (const ci::CodeDiagnostic& diagnostic : store_.QueryDiagnostics(root_.string(), {})) {
    EXPECT_EQ(diagnostic.code, "extraction-budget");
    skipped.insert(diagnostic.file_path);
  }
  EXPECT_THAT(skipped, ElementsAre("Bases.cs", "Bases.java", "bases.py", "generics.ts"));
  EXPECT_EQ(result.files_skipped, 4);
  EXPECT_EQ(result.files_indexed, 0);
}

// Ctrl+C while one file's patterns run stops the run at the next check
// inside that file, not once the file is done; batches already saved stay.
TEST_F(CodeIndexServiceTest, AStopRequestEndsTheRunInsideTheFileBeingExtracted) {
  Write("small.py", "def quick(): pass\n");
  Write("sub/big.py", ManyFunctions(100));  // a directory's files come before its subdirectories
  std::stop_source source;
  int big_reads = 0;
  int reads_after_stop = 0;
  auto stopping_clock = [&] {
    if (source.stop_requested()) ++reads_after_stop;
    // Ten checks into big.py's extraction.
    if (tree_.last_read.ends_with("big.py") && ++big_reads == 10) source.request_stop();
    return std::chrono::steady_clock::time_point();
  };
  CodeIndexService::Limits limits{.batch_documents = 1, .extraction_clock = stopping_clock};
  EXPECT_THROW(Service(limits).IndexFull(root_.string(), source.get_token()), common::OperationCanceledError);
  EXPECT_TRUE(source.stop_requested());
  EXPECT_EQ(reads_after_stop, 0);  // no check after the request went on with the work
  EXPECT_THAT(IndexedFiles(), ElementsAre("small.py"));
  EXPECT_THAT(SymbolNames(), ElementsAre("quick"));
}

// A run that ends before its last save leaves the index marked incomplete
// (with the time it started); a run over part of the project keeps the mark,
// and the next run over the whole of it clears it.
TEST_F(CodeIndexServiceTest, ARunThatDidNotFinishLeavesTheIndexMarkedIncomplete) {
  Write("small.py", "def quick(): pass\n");
  Write("sub/big.py", ManyFunctions(100));
  EXPECT_FALSE(store_.UnfinishedIndexRun(root_.string(), {}));
  std::stop_source source;
  int big_reads = 0;
  auto stopping_clock = [&] {
    if (tree_.last_read.ends_with("big.py") && ++big_reads == 10) source.request_stop();
    return std::chrono::steady_clock::time_point();
  };
  CodeIndexService::Limits limits{.batch_documents = 1, .extraction_clock = stopping_clock};
  EXPECT_THROW(Service(limits).IndexFull(root_.string(), source.get_token()),
               common::OperationCanceledError);
  std::optional<std::string> started = store_.UnfinishedIndexRun(root_.string(), {});
  ASSERT_TRUE(started);
  EXPECT_THAT(*started, ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}Z"));

  Service().IndexFull((root_ / "sub").string(), {});
  EXPECT_EQ(store_.UnfinishedIndexRun(root_.string(), {}), started);
  Service().IndexIncremental(root_.string(), {});
  EXPECT_FALSE(store_.UnfinishedIndexRun(root_.string(), {}));
  // A run that finishes leaves no mark.
  Service().IndexFull(root_.string(), {});
  EXPECT_FALSE(store_.UnfinishedIndexRun(root_.string(), {}));
}

TEST_F(CodeIndexServiceTest, EnsureFreshOutOfTimeKeepsTheStoredState) {
  fs::path big = Write("big.py", "def before(): pass\n");
  Service().IndexFull(root_.string(), {});
  std::ofstream(big) << ManyFunctions(100);
  SetMtime(big, 1'000'000);
  Service({.extraction_budget = std::chrono::milliseconds(200), .extraction_clock = SteppingClock()})
      .EnsureFresh(big.string(), {});
  EXPECT_THAT(SymbolNames(), ElementsAre("before"));
}

}  // namespace
}  // namespace drov::application::services

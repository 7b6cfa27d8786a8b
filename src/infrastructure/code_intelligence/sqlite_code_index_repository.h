#ifndef DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_SQLITE_CODE_INDEX_REPOSITORY_H_
#define DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_SQLITE_CODE_INDEX_REPOSITORY_H_

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "application/ports/code_index_repository.h"
#include "infrastructure/storage/drov_data_options.h"
#include "infrastructure/storage/sqlite_schema_initializer.h"

namespace drov::infrastructure::storage::sqlite {
class Connection;
}

namespace drov::infrastructure::code_intelligence {

class ProjectKeys;

/// ICodeIndexRepository on the code_* tables and markdown_sections of
/// drov.db. Paths and ids are stored in ProjectKeys form, so projects that
/// share relative paths keep their rows apart; answers carry the values as
/// the documents gave them.
///
/// Every operation passes the schema gate, then works on a connection of its
/// own. Saving documents and deleting a file each run in one immediate
/// transaction (taking the write lock up front, so a writer that meets
/// another waits before it has done anything); all other writes commit
/// statement by statement. Expected storage failures and a failed gate are
/// logged as warnings, so that a save that stored nothing or a query over an
/// unreadable database does not pass for success, and end in the
/// operation's neutral result. Cancellation rolls an open transaction back
/// and reaches the caller.
///
/// Holds no state between calls but what batches leave for the next save:
/// their connection and the log fold they start. One instance serves the
/// whole process and may be called from several threads at once; saves take
/// turns. Destroying it waits for the fold.
class SqliteCodeIndexRepository : public application::ports::ICodeIndexRepository {
 public:
  SqliteCodeIndexRepository(storage::DrovDataOptions options,
                            storage::SqliteSchemaInitializer& schema)
      : options_(std::move(options)), schema_(schema) {}
  ~SqliteCodeIndexRepository() override;
  SqliteCodeIndexRepository(const SqliteCodeIndexRepository&) = delete;
  SqliteCodeIndexRepository& operator=(const SqliteCodeIndexRepository&) = delete;

  void SaveDocuments(std::span<const sdk::code_intelligence::CodeStructureDocument> documents,
                     std::stop_token stop) const override;
  /// Lets the write-ahead log grow to kBatchLogFrames before a commit folds
  /// it, and folds it on a thread of its own once the batch is stored, while
  /// the caller goes on to the next; the next save or write of another kind
  /// folds what is left. The batch's connection stays open for the next
  /// save, which closes it unless it is a batch too.
  void SaveDocumentBatch(std::span<const sdk::code_intelligence::CodeStructureDocument> documents,
                         std::stop_token stop) const override;
  std::vector<sdk::code_intelligence::CodeSymbol> QuerySymbols(
      std::string_view project_root, const sdk::code_intelligence::CodeSymbolQuery& query,
      std::stop_token stop) const override;
  sdk::code_intelligence::CodeGraphResult QueryGraph(
      std::string_view project_root, const sdk::code_intelligence::CodeGraphQuery& query,
      std::stop_token stop) const override;
  std::vector<sdk::code_intelligence::CodeDiagnostic> QueryDiagnostics(
      std::string_view project_root, std::stop_token stop) const override;
  std::optional<int64_t> CountSymbols(std::string_view project_root,
                                      const sdk::code_intelligence::CodeSymbolQuery& query,
                                      std::stop_token stop) const override;
  std::optional<sdk::code_intelligence::CodeGraphTotals> CountGraph(
      std::string_view project_root, const sdk::code_intelligence::CodeGraphQuery& query,
      std::stop_token stop) const override;
  std::optional<int64_t> CountDiagnostics(std::string_view project_root,
                                          std::stop_token stop) const override;
  /// Kept in schema_metadata under "code-index-run:" and the project root.
  void MarkIndexRun(std::string_view project_root, const std::optional<std::string>& started,
                    std::stop_token stop) const override;
  std::optional<std::string> UnfinishedIndexRun(std::string_view project_root,
                                                std::stop_token stop) const override;
  std::optional<sdk::code_intelligence::CodeStructureDocument> QueryMarkdown(
      std::string_view project_root, std::string_view relative_path,
      std::stop_token stop) const override;
  std::vector<sdk::code_intelligence::MarkdownSection> QueryMarkdownSections(
      std::string_view project_root, std::string_view relative_path,
      std::stop_token stop) const override;
  void SaveProviderHealth(std::span<const sdk::code_intelligence::CodeProviderHealth> health,
                          std::stop_token stop) const override;
  std::unordered_map<std::string, sdk::code_intelligence::FileIndexState> QueryFileStates(
      std::string_view project_root, std::stop_token stop) const override;
  std::optional<sdk::code_intelligence::FileIndexState> QueryFileState(
      std::string_view project_root, std::string_view absolute_path,
      std::stop_token stop) const override;
  void DeleteFile(std::string_view project_root, std::string_view absolute_path,
                  std::stop_token stop) const override;
  /// The first save that failed, else whether the gate lets anything in.
  std::optional<std::string> StorageProblem(std::stop_token stop) const override;

  /// The anchor slug of a heading, derived again for every section read:
  /// lower-cased and trimmed; each run of white space becomes "-"; only
  /// ASCII letters, digits and "-" are kept; "-" trimmed from both ends.
  static std::string ToAnchor(std::string_view heading_text);

 private:
  /// What an operation logs and answers when it cannot do its work.
  struct Frame {
    /// Logged with the gate's error message appended.
    std::string_view gate_failure;
    /// Logged with the exception's message after it.
    std::string_view storage_failure;
  };

  /// Stores the documents; a batch leaves its connection open and the log
  /// to grow, anything else folds the log when it commits.
  void Save(std::span<const sdk::code_intelligence::CodeStructureDocument> documents,
            const std::stop_token& stop, bool batch) const;
  /// Starts folding the log on a thread of its own, unless a fold still runs.
  void StartLogFold() const;
  /// Waits for the fold StartLogFold left running, if any.
  void AwaitLogFold() const;

  /// Passes the gate, opens a connection and runs `work` on it. A failed
  /// gate or an expected storage failure is logged and returns false (with
  /// its reason in `reason`, when given); the caller then answers its
  /// neutral result. With `kept`, the connection it holds is used instead of
  /// a new one, and the one used is left there unless `work` failed.
  bool Run(const Frame& frame, const std::stop_token& stop,
           const std::function<void(storage::sqlite::Connection&)>& work,
           std::unique_ptr<storage::sqlite::Connection>* kept = nullptr,
           std::string* reason = nullptr) const;

  // Read side, on an open connection (sqlite_code_index_queries.cc).
  static std::vector<sdk::code_intelligence::CodeReference> QueryReferences(
      storage::sqlite::Connection& connection, const ProjectKeys& keys, std::string_view target,
      const std::optional<std::string>& path_prefix);
  static std::vector<sdk::code_intelligence::CodeSymbol> QuerySymbolsForFile(
      storage::sqlite::Connection& connection, const ProjectKeys& keys,
      const std::string& file_key);
  static std::vector<sdk::code_intelligence::CodeReference> QueryReferencesForFile(
      storage::sqlite::Connection& connection, const ProjectKeys& keys,
      const std::string& file_key);
  static std::vector<sdk::code_intelligence::CodeDiagnostic> QueryDiagnosticsForFile(
      storage::sqlite::Connection& connection, const ProjectKeys& keys,
      const std::string& file_key);
  static std::vector<sdk::code_intelligence::MarkdownSection> QuerySectionsForFile(
      storage::sqlite::Connection& connection, const ProjectKeys& keys,
      const std::string& file_key);

  const storage::DrovDataOptions options_;
  storage::SqliteSchemaInitializer& schema_;
  mutable std::mutex save_mutex_;
  mutable std::unique_ptr<storage::sqlite::Connection> batch_connection_;
  /// Why the first save that failed did, until the store is destroyed.
  mutable std::optional<std::string> save_failure_;
  mutable std::mutex fold_mutex_;
  mutable std::future<void> fold_;
};

}  // namespace drov::infrastructure::code_intelligence

#endif  // DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_SQLITE_CODE_INDEX_REPOSITORY_H_

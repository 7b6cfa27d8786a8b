#ifndef DROV_APPLICATION_PORTS_CODE_INDEX_REPOSITORY_H_
#define DROV_APPLICATION_PORTS_CODE_INDEX_REPOSITORY_H_

#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sdk/code_intelligence/code_facts.h"
#include "sdk/code_intelligence/code_file_identity.h"
#include "sdk/code_intelligence/code_queries.h"
#include "sdk/code_intelligence/code_structure_document.h"

namespace drov::application::ports {

/// The code index store: the facts of indexed files, the health of the
/// structure providers, and the stored state of each file that incremental
/// indexing compares against.
///
/// Several projects share one store. Every question is asked within one
/// project, named by its root (the `ProjectRoot` its documents were saved
/// with), and every answer speaks of that project alone, in paths relative
/// to its root.
///
/// Side work: no operation reports a storage failure. A failure is logged
/// and the operation completes with its neutral result (nothing written, an
/// empty or absent answer), so a caller cannot tell an empty index from an
/// unreadable one. Cancellation and programming errors do reach the caller.
/// Safe for concurrent calls.
class ICodeIndexRepository {
 public:
  virtual ~ICodeIndexRepository() = default;

  /// Replaces each document's file and everything stored for it; a later
  /// document for the same file wins. All documents of one call are stored
  /// together or not at all.
  virtual void SaveDocuments(std::span<const sdk::code_intelligence::CodeStructureDocument> documents,
                             std::stop_token stop) const = 0;

  /// SaveDocuments for one of the batches an index run saves one after
  /// another: the store may leave upkeep that every batch would repeat
  /// (folding its write log back, say) to a later save or write, within a
  /// bound of its own.
  virtual void SaveDocumentBatch(
      std::span<const sdk::code_intelligence::CodeStructureDocument> documents,
      std::stop_token stop) const {
    SaveDocuments(documents, stop);
  }

  /// At most 500 symbols, ordered by file path, then start offset.
  virtual std::vector<sdk::code_intelligence::CodeSymbol> QuerySymbols(
      std::string_view project_root, const sdk::code_intelligence::CodeSymbolQuery& query,
      std::stop_token stop) const = 0;

  /// Direct edges only (at most 1000), their endpoint symbols and, when asked
  /// for, references by target name (at most 1000).
  virtual sdk::code_intelligence::CodeGraphResult QueryGraph(
      std::string_view project_root, const sdk::code_intelligence::CodeGraphQuery& query,
      std::stop_token stop) const = 0;

  /// At most 500 diagnostics, ordered by file path, then start offset.
  virtual std::vector<sdk::code_intelligence::CodeDiagnostic> QueryDiagnostics(
      std::string_view project_root, std::stop_token stop) const = 0;

  /// How many symbols the query matches in all, past the answer's limit;
  /// none when the store cannot tell.
  virtual std::optional<int64_t> CountSymbols(std::string_view /*project_root*/,
                                              const sdk::code_intelligence::CodeSymbolQuery&,
                                              std::stop_token) const {
    return std::nullopt;
  }

  /// How many edges and references the graph query matches in all.
  virtual std::optional<sdk::code_intelligence::CodeGraphTotals> CountGraph(
      std::string_view /*project_root*/, const sdk::code_intelligence::CodeGraphQuery&,
      std::stop_token) const {
    return std::nullopt;
  }

  /// How many diagnostics the project has in all.
  virtual std::optional<int64_t> CountDiagnostics(std::string_view /*project_root*/,
                                                  std::stop_token) const {
    return std::nullopt;
  }

  /// The Markdown file stored under `relative_path` with its symbols,
  /// references, diagnostics and sections; absent when the path is not
  /// indexed as Markdown.
  virtual std::optional<sdk::code_intelligence::CodeStructureDocument> QueryMarkdown(
      std::string_view project_root, std::string_view relative_path, std::stop_token stop) const = 0;

  /// Every section of the file, ordered by start offset.
  virtual std::vector<sdk::code_intelligence::MarkdownSection> QueryMarkdownSections(
      std::string_view project_root, std::string_view relative_path, std::stop_token stop) const = 0;

  /// One row per provider, replacing its previous one; each row is committed
  /// on its own.
  virtual void SaveProviderHealth(std::span<const sdk::code_intelligence::CodeProviderHealth> health,
                                  std::stop_token stop) const = 0;

  /// The stored state of every indexed file of the project, by absolute path.
  virtual std::unordered_map<std::string, sdk::code_intelligence::FileIndexState> QueryFileStates(
      std::string_view project_root, std::stop_token stop) const = 0;

  /// The stored state of one file of the project, by absolute path.
  virtual std::optional<sdk::code_intelligence::FileIndexState> QueryFileState(
      std::string_view project_root, std::string_view absolute_path, std::stop_token stop) const = 0;

  /// Removes the file and everything stored for it; an unknown path changes
  /// nothing.
  virtual void DeleteFile(std::string_view project_root, std::string_view absolute_path,
                          std::stop_token stop) const = 0;

  /// Marks the project's index as being rewritten by an index run that
  /// started at `started` (an ISO 8601 time), or, with none, as left whole by
  /// a run that finished. A run that ends early (stopped, failed, killed)
  /// leaves the mark, so that queries can say their answer may be partial.
  virtual void MarkIndexRun(std::string_view /*project_root*/,
                            const std::optional<std::string>& /*started*/, std::stop_token) const {}

  /// When an index run that did not finish started, if one left the
  /// project's index incomplete.
  virtual std::optional<std::string> UnfinishedIndexRun(std::string_view /*project_root*/,
                                                        std::stop_token) const {
    return std::nullopt;
  }

  /// Why the store cannot keep what is saved, in one line: it cannot be
  /// opened or created, or a save since the store was made failed. None
  /// while all is well. The failures above stay quiet to their callers; an
  /// index run asks before it starts and after it ends, so that an unusable
  /// data directory never passes for a saved index.
  virtual std::optional<std::string> StorageProblem(std::stop_token) const { return std::nullopt; }
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_CODE_INDEX_REPOSITORY_H_

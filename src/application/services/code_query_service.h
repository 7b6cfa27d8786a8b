#ifndef DROV_APPLICATION_SERVICES_CODE_QUERY_SERVICE_H_
#define DROV_APPLICATION_SERVICES_CODE_QUERY_SERVICE_H_

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "application/ports/code_index_repository.h"
#include "application/services/code_structure_provider_registry.h"
#include "sdk/code_intelligence/code_facts.h"
#include "sdk/code_intelligence/code_queries.h"

namespace drov::application::services {

/// What is indexed in one project: Markdown tables of contents and front
/// matter, and the store's symbol, graph and section queries passed through.
/// File paths are the store's keys: relative to the project root, compared
/// character for character. Catches nothing; stateless.
class CodeQueryService {
 public:
  explicit CodeQueryService(const ports::ICodeIndexRepository& repository) : repository_(repository) {}

  /// The file's sections of level `max_level` or less, in file order.
  std::vector<sdk::code_intelligence::MarkdownSection> QueryToc(std::string_view project_root,
                                                                std::string_view relative_path,
                                                                int32_t max_level, std::stop_token stop) const;
  /// The stored front matter of an indexed Markdown file.
  std::optional<std::string> QueryFrontmatter(std::string_view project_root, std::string_view relative_path,
                                              std::stop_token stop) const;
  std::vector<sdk::code_intelligence::CodeSymbol> QuerySymbols(
      std::string_view project_root, const sdk::code_intelligence::CodeSymbolQuery& query,
      std::stop_token stop) const;
  sdk::code_intelligence::CodeGraphResult QueryGraph(std::string_view project_root,
                                                     const sdk::code_intelligence::CodeGraphQuery& query,
                                                     std::stop_token stop) const;
  /// How many symbols, or edges and references, a query matches in all,
  /// past its answer's limit; none when the store cannot tell.
  std::optional<int64_t> CountSymbols(std::string_view project_root,
                                      const sdk::code_intelligence::CodeSymbolQuery& query,
                                      std::stop_token stop) const {
    return repository_.CountSymbols(project_root, query, stop);
  }
  std::optional<sdk::code_intelligence::CodeGraphTotals> CountGraph(
      std::string_view project_root, const sdk::code_intelligence::CodeGraphQuery& query,
      std::stop_token stop) const {
    return repository_.CountGraph(project_root, query, stop);
  }
  /// When an index run that did not finish started, if one left the
  /// project's index incomplete.
  std::optional<std::string> UnfinishedIndexRun(std::string_view project_root,
                                                std::stop_token stop) const {
    return repository_.UnfinishedIndexRun(project_root, stop);
  }
  /// Whether any file of the project has been indexed.
  bool HasIndex(std::string_view project_root, std::stop_token stop) const;
  /// Every section of the file, in file order.
  std::vector<sdk::code_intelligence::MarkdownSection> QueryMarkdownSections(std::string_view project_root,
                                                                             std::string_view relative_path,
                                                                             std::stop_token stop) const;

 private:
  const ports::ICodeIndexRepository& repository_;
};

/// Every provider's health check, in registration order.
std::vector<sdk::code_intelligence::CodeProviderHealth> CheckProviderHealth(
    const CodeStructureProviderRegistry& providers);

/// Provider health (run, stored and returned) and the stored diagnostics.
/// Catches nothing; stateless.
class CodeDiagnosticsService {
 public:
  CodeDiagnosticsService(const ports::ICodeIndexRepository& repository,
                         const CodeStructureProviderRegistry& providers)
      : repository_(repository), providers_(providers) {}

  /// One health entry per provider, in registration order, also stored.
  std::vector<sdk::code_intelligence::CodeProviderHealth> Doctor(std::stop_token stop) const;
  std::vector<sdk::code_intelligence::CodeDiagnostic> QueryDiagnostics(std::string_view project_root,
                                                                       std::stop_token stop) const;
  /// How many diagnostics the project has in all; none when the store cannot tell.
  std::optional<int64_t> CountDiagnostics(std::string_view project_root,
                                          std::stop_token stop) const {
    return repository_.CountDiagnostics(project_root, stop);
  }

 private:
  const ports::ICodeIndexRepository& repository_;
  const CodeStructureProviderRegistry& providers_;
};

}  // namespace drov::application::services

#endif  // DROV_APPLICATION_SERVICES_CODE_QUERY_SERVICE_H_

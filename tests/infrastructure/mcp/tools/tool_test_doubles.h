#ifndef DROV_TESTS_INFRASTRUCTURE_MCP_TOOLS_TOOL_TEST_DOUBLES_H_
#define DROV_TESTS_INFRASTRUCTURE_MCP_TOOLS_TOOL_TEST_DOUBLES_H_

// Stand-ins for the session and evidence ports that the MCP tools record
// through, so a tool's tests can read what it recorded.

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "application/ports/code_index_repository.h"
#include "application/ports/evidence_ledger.h"
#include "application/ports/project_root_detector.h"
#include "application/ports/session_resolver.h"
#include "infrastructure/mcp/protocol/mcp_tool.h"

namespace drov::infrastructure::mcp::tools {

/// Resolves every call to one session.
class OneSessionResolver : public application::ports::ISessionResolver {
 public:
  domain::sessions::ContextSession session;
  common::Result<domain::sessions::ContextSession> Resolve(
      const domain::sessions::SessionResolveOptions&, std::stop_token) const override {
    return common::Result<domain::sessions::ContextSession>::Ok(session);
  }
};

/// Keeps every recorded tool call; raises instead when `fail` is set.
class RecordingLedger : public application::ports::IEvidenceLedger {
 public:
  bool fail = false;
  void RecordToolCall(const domain::sessions::ToolCallRecord& record,
                      std::stop_token) const override {
    if (fail) throw std::runtime_error("ledger broke");
    std::lock_guard lock(mutex_);
    calls_.push_back(record);
  }
  void RecordCommandMetrics(const domain::runner::CommandMetricsRecord&,
                            std::stop_token) const override {}
  std::vector<domain::sessions::ToolCallRecord> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<domain::sessions::ToolCallRecord> calls_;
};

/// Finds the same root from every start directory; nothing when unset.
class FixedRootDetector : public application::ports::IProjectRootDetector {
 public:
  std::optional<std::string> root;
  std::optional<std::string> Detect(const std::string&) const override { return root; }
};

/// A code index that answers from lists set by the test and keeps every
/// question and every saved document.
class FakeCodeIndex : public application::ports::ICodeIndexRepository {
 public:
  std::vector<sdk::code_intelligence::CodeSymbol> symbols;
  sdk::code_intelligence::CodeGraphResult graph;
  std::vector<sdk::code_intelligence::CodeDiagnostic> diagnostics;
  /// What CountSymbols answers.
  std::optional<int64_t> symbol_total;

  mutable std::vector<std::string> roots_asked;
  mutable std::vector<sdk::code_intelligence::CodeSymbolQuery> symbol_queries;
  mutable std::vector<sdk::code_intelligence::CodeGraphQuery> graph_queries;
  mutable std::vector<sdk::code_intelligence::CodeStructureDocument> saved;

  void SaveDocuments(std::span<const sdk::code_intelligence::CodeStructureDocument> documents,
                     std::stop_token) const override {
    saved.insert(saved.end(), documents.begin(), documents.end());
  }
  std::vector<sdk::code_intelligence::CodeSymbol> QuerySymbols(
      std::string_view project_root, const sdk::code_intelligence::CodeSymbolQuery& query,
      std::stop_token) const override {
    roots_asked.emplace_back(project_root);
    symbol_queries.push_back(query);
    return symbols;
  }
  sdk::code_intelligence::CodeGraphResult QueryGraph(
      std::string_view project_root, const sdk::code_intelligence::CodeGraphQuery& query,
      std::stop_token) const override {
    roots_asked.emplace_back(project_root);
    graph_queries.push_back(query);
    return graph;
  }
  std::optional<int64_t> CountSymbols(std::string_view,
                                      const sdk::code_intelligence::CodeSymbolQuery&,
                                      std::stop_token) const override {
    return symbol_total;
  }
  std::vector<sdk::code_intelligence::CodeDiagnostic> QueryDiagnostics(
      std::string_view project_root, std::stop_token) const override {
    roots_asked.emplace_back(project_root);
    return diagnostics;
  }
  std::optional<sdk::code_intelligence::CodeStructureDocument> QueryMarkdown(
      std::string_view, std::string_view, std::stop_token) const override {
    return std::nullopt;
  }
  std::vector<sdk::code_intelligence::MarkdownSection> QueryMarkdownSections(
      std::string_view, std::string_view, std::stop_token) const override {
    return {};
  }
  void SaveProviderHealth(std::span<const sdk::code_intelligence::CodeProviderHealth>,
                          std::stop_token) const override {}
  std::unordered_map<std::string, sdk::code_intelligence::FileIndexState> QueryFileStates(
      std::string_view, std::stop_token) const override {
    return {};
  }
  std::optional<sdk::code_intelligence::FileIndexState> QueryFileState(
      std::string_view, std::string_view, std::stop_token) const override {
    return std::nullopt;
  }
  void DeleteFile(std::string_view, std::string_view, std::stop_token) const override {}
};

}  // namespace drov::infrastructure::mcp::tools

#endif  // DROV_TESTS_INFRASTRUCTURE_MCP_TOOLS_TOOL_TEST_DOUBLES_H_

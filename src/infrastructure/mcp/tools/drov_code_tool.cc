#include "infrastructure/mcp/tools/drov_code_tool.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "application/services/code_language_registry.h"
#include "common/cancellation.h"
#include "common/sha256.h"
#include "infrastructure/mcp/mcp_tool_result.h"
#include "infrastructure/mcp/tools/project_files.h"
#include "infrastructure/system/file_name_pattern.h"
#include "infrastructure/system/regular_file.h"
#include "infrastructure/system/system_file_system.h"

namespace drov::infrastructure::mcp::tools {

using protocol::McpCallToolResult;
using sdk::code_intelligence::CodeDiagnostic;
using sdk::code_intelligence::CodeFileIdentity;
using sdk::code_intelligence::CodeGraphQuery;
using sdk::code_intelligence::CodeGraphResult;
using sdk::code_intelligence::CodeReference;
using sdk::code_intelligence::CodeStructureDocument;
using sdk::code_intelligence::CodeSymbol;
using sdk::code_intelligence::CodeSymbolQuery;

namespace {

constexpr std::string_view kLogCategory = "Drov.Infrastructure.Mcp.Tools.DrovCodeTool";
// The index action reads each chosen file whole, as before; the bound only
// keeps the reader's size arithmetic clear of overflow.
constexpr std::size_t kReadLimit = std::numeric_limits<std::size_t>::max() / 4;

/// The graph question of the references and graph actions: edges at the
/// symbol id, and references to the symbol by name, so references are
/// found.
CodeGraphQuery GraphQueryFor(const std::optional<std::string>& path, const std::optional<std::string>& symbol) {
  return CodeGraphQuery{.symbol_id = symbol, .path = path, .depth = 1, .references = symbol};
}

int64_t LastWriteMilliseconds(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

/// The files the index action parses below `target`: the ".cs" files, then
/// the ".ts" files, then the ".js" files, each in walk order, at most
/// `limit` in all.
std::vector<std::string> FilesToIndex(const std::string& target, const std::string& root, std::size_t limit,
                                      const PrivateDirectories& private_directories) {
  std::vector<std::string> by_pattern[3];
  constexpr std::string_view kPatterns[3] = {"*.cs", "*.ts", "*.js"};
  WalkProjectFiles(target, root, [&](const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    for (int i = 0; i < 3; ++i) {
      if (system::MatchesFileNamePattern(name, kPatterns[i])) {
        by_pattern[i].push_back(path);
        break;
      }
    }
    return true;
  }, private_directories);
  std::vector<std::string> files;
  for (auto& list : by_pattern) {
    for (auto& file : list) {
      if (files.size() == limit) return files;
      files.push_back(std::move(file));
    }
  }
  return files;
}

}  // namespace

DrovCodeTool::DrovCodeTool(const application::ports::IProjectRootDetector& root_detector, CodeFileParser parser,
                           const application::ports::ICodeIndexRepository& code_index,
                           const application::ports::ISessionResolver& resolver,
                           const application::ports::IEvidenceLedger& ledger,
                           const McpRuntimeOptions& runtime_options, PrivateDirectories private_directories)
    : root_detector_(root_detector),
      parser_(std::move(parser)),
      code_index_(code_index),
      runtime_options_(runtime_options),
      private_directories_(std::move(private_directories)),
      evidence_(resolver, ledger, std::string(kLogCategory)) {}

McpCallToolResult DrovCodeTool::Call(const protocol::McpToolArguments& arguments, std::stop_token stop) const {
  return Execute(arguments.String("action").value_or("symbols"), arguments.String("path"),
                 arguments.String("symbol"), stop);
}

McpCallToolResult DrovCodeTool::Execute(const std::string& action, const std::optional<std::string>& path,
                                        const std::optional<std::string>& symbol, std::stop_token stop) const {
  Stopwatch stopwatch;
  if (runtime_options_.read_only && action == "index") {
    return McpToolResult::Err("SUMMARY\nRead-only mode: action '" + action + "' is not permitted.");
  }
  McpCallToolResult result = Dispatch(action, path, symbol, stop);
  evidence_.Record(kName, McpToolResult::BuildArgsJson({{"action", action}, {"path", path}, {"symbol", symbol}}),
                   McpToolResult::TextOf(result), stopwatch, stop);
  return result;
}

McpCallToolResult DrovCodeTool::Dispatch(const std::string& action, const std::optional<std::string>& path,
                                         const std::optional<std::string>& symbol, std::stop_token stop) const {
  if (action == "symbols") return Symbols(path, symbol, stop);
  if (action == "references") return References(path, symbol, stop);
  if (action == "graph") return Graph(path, symbol, stop);
  if (action == "diagnostics") return Diagnostics(stop);
  if (action == "index") return Index(path, stop);
  return McpToolResult::Err("SUMMARY\nUnknown action '" + action +
                            "'. Valid actions: index, symbols, references, graph, diagnostics.");
}

namespace {

/// How many rows an answer holds, and, when it was cut at its limit, how
/// many the query matched: an agent must know that it sees a part.
std::string FoundLine(std::size_t rows, int32_t limit, std::string_view noun,
                      const std::function<std::optional<int64_t>()>& count) {
  std::string found = std::to_string(rows);
  if (rows >= static_cast<std::size_t>(limit)) {
    std::optional<int64_t> total = count();
    if (!total || *total > static_cast<int64_t>(rows)) {
      return "Found the first " + found + " of " + (total ? std::to_string(*total) : "more") + " " +
             std::string(noun) + "(s); one answer holds at most " + found + ".";
    }
  }
  return "Found " + found + " " + std::string(noun) + "(s).";
}

}  // namespace

McpCallToolResult DrovCodeTool::Symbols(const std::optional<std::string>& path,
                                        const std::optional<std::string>& symbol, std::stop_token stop) const {
  const std::string root = ToolProjectRoot(root_detector_);
  const CodeSymbolQuery query{.query = symbol, .path = path};
  const std::vector<CodeSymbol> symbols = code_index_.QuerySymbols(root, query, stop);
  if (symbols.empty()) return McpToolResult::Ok("SUMMARY\nNo symbols found.");
  ToolTextBuilder text;
  text.Line("SUMMARY")
      .Line(FoundLine(symbols.size(), sdk::code_intelligence::kMaxSymbolsPerAnswer, "symbol",
                      [&] { return code_index_.CountSymbols(root, query, stop); }))
      .Line()
      .Line("REFERENCES");
  for (const CodeSymbol& found : symbols) {
    text.Line("  " + found.kind + " " + found.name + " in " + found.file_path + ":" +
              std::to_string(found.span.start_line));
  }
  return McpToolResult::Ok(text.Take());
}

McpCallToolResult DrovCodeTool::References(const std::optional<std::string>& path,
                                           const std::optional<std::string>& symbol, std::stop_token stop) const {
  const std::string root = ToolProjectRoot(root_detector_);
  const CodeGraphQuery query = GraphQueryFor(path, symbol);
  const CodeGraphResult graph = code_index_.QueryGraph(root, query, stop);
  if (graph.references.size() == 0) {
    return McpToolResult::Ok("SUMMARY\nNo references found for '" + symbol.value_or("") + "'.");
  }
  auto count = [&]() -> std::optional<int64_t> {
    std::optional<sdk::code_intelligence::CodeGraphTotals> totals =
        code_index_.CountGraph(root, query, stop);
    if (!totals) return std::nullopt;
    return totals->references;
  };
  ToolTextBuilder text;
  text.Line("SUMMARY")
      .Line(FoundLine(graph.references.size(), sdk::code_intelligence::kMaxReferencesPerAnswer,
                      "reference", count))
      .Line()
      .Line("REFERENCES");
  for (const CodeReference& reference : graph.references) {
    text.Line("  " + reference.kind + " " + reference.target + " in " + reference.file_path + ":" +
              std::to_string(reference.span.start_line));
  }
  return McpToolResult::Ok(text.Take());
}

McpCallToolResult DrovCodeTool::Graph(const std::optional<std::string>& path,
                                      const std::optional<std::string>& symbol, std::stop_token stop) const {
  const CodeGraphResult graph =
      code_index_.QueryGraph(ToolProjectRoot(root_detector_), GraphQueryFor(path, symbol), stop);
  return McpToolResult::Ok("SUMMARY\nGraph: " + std::to_string(graph.symbols.size()) + " symbol(s), " +
                           std::to_string(graph.edges.size()) + " edge(s), " +
                           std::to_string(graph.references.size()) + " reference(s).");
}

McpCallToolResult DrovCodeTool::Diagnostics(std::stop_token stop) const {
  const std::string root = ToolProjectRoot(root_detector_);
  const std::vector<CodeDiagnostic> diagnostics = code_index_.QueryDiagnostics(root, stop);
  if (diagnostics.empty()) return McpToolResult::Ok("SUMMARY\nNo diagnostics.");
  ToolTextBuilder text;
  text.Line("SUMMARY")
      .Line(FoundLine(diagnostics.size(), sdk::code_intelligence::kMaxDiagnosticsPerAnswer,
                      "diagnostic", [&] { return code_index_.CountDiagnostics(root, stop); }))
      .Line()
      .Line("DETAILS");
  for (std::size_t i = 0; i < diagnostics.size() && i < kMaxListedDiagnostics; ++i) {
    const CodeDiagnostic& diagnostic = diagnostics[i];
    const std::string line = diagnostic.span ? std::to_string(diagnostic.span->start_line) : "";
    text.Line("  [" + diagnostic.severity + "] " + diagnostic.file_path + ":" + line + " " + diagnostic.code +
              " " + diagnostic.message);
  }
  return McpToolResult::Ok(text.Take());
}

McpCallToolResult DrovCodeTool::Index(const std::optional<std::string>& path, std::stop_token stop) const {
  const std::string root = ToolProjectRoot(root_detector_);
  const std::string target = path ? FullPathUnder(*path, root) : root;
  if (!StaysWithinRoot(target, root)) return McpToolResult::Err("SUMMARY\nError: path escapes project root.");
  if (private_directories_.HoldPath(target)) {
    return McpToolResult::Err("SUMMARY\nError: path is in Drov's own data directory.");
  }

  std::vector<CodeStructureDocument> documents;
  for (const std::string& file : FilesToIndex(target, root, kMaxIndexedFiles, private_directories_)) {
    common::ThrowIfCancellationRequested(stop);
    system::RegularFileRead read = system::ReadRegularFile(file, kReadLimit, root);
    if (read.status != system::RegularFileStatus::kRead) {
      throw std::filesystem::filesystem_error(read.message.empty() ? "file vanished" : read.message,
                                              std::filesystem::path(file),
                                              std::make_error_code(std::errc::io_error));
    }
    const std::string content =
        system::DecodeFileText(std::vector<std::uint8_t>(read.bytes.begin(), read.bytes.end()));
    const CodeFileIdentity identity{
        .project_root = root,
        .path = file,
        .relative_path = RelativeToRoot(file, root),
        .language = application::services::CodeLanguageRegistry::GetLanguage(file).value_or("text"),
        .content_hash = common::Sha256Hex(content),
        .size_bytes = static_cast<int64_t>(read.bytes.size()),
        .mtime_ms = LastWriteMilliseconds(file),
    };
    documents.push_back(parser_(identity, content, stop));
  }
  code_index_.SaveDocuments(documents, stop);
  const std::string count = std::to_string(documents.size());
  return McpToolResult::Ok("SUMMARY\nIndexed " + count + " file(s) under '" + target + "'.\n\nSTATS\nfiles=" + count);
}

}  // namespace drov::infrastructure::mcp::tools

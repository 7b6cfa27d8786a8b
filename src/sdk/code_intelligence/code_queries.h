#ifndef DROV_SDK_CODE_INTELLIGENCE_CODE_QUERIES_H_
#define DROV_SDK_CODE_INTELLIGENCE_CODE_QUERIES_H_

// The questions asked of the code index and the answers it gives, shared by
// the commands and the MCP tools.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "common/time_format.h"
#include "sdk/code_intelligence/code_facts.h"
#include "sdk/code_intelligence/immutable_list.h"

namespace drov::sdk::code_intelligence {

/// The result of one provider's health check.
struct CodeProviderHealth {
  std::string provider_id;
  /// "ok" or "warn" from the providers; consumers also recognise "fail".
  std::string status;
  std::string message;
  /// Times compare as instants.
  common::DateTimeOffset checked_at = common::DateTimeOffset::UtcNow();

  friend bool operator==(const CodeProviderHealth&, const CodeProviderHealth&) = default;
};

/// The most rows one answer of the index holds: a query that matches more
/// gets the first ones, in the answer's order, and its caller says so.
inline constexpr int32_t kMaxSymbolsPerAnswer = 500;
inline constexpr int32_t kMaxEdgesPerAnswer = 1000;
inline constexpr int32_t kMaxReferencesPerAnswer = 1000;
inline constexpr int32_t kMaxDiagnosticsPerAnswer = 500;

/// How many edges and references a graph query matches in all.
struct CodeGraphTotals {
  int64_t edges = 0;
  int64_t references = 0;

  friend bool operator==(const CodeGraphTotals&, const CodeGraphTotals&) = default;
};

/// A file an index run found and left out, and why.
struct SkippedFile {
  /// Relative to the project root.
  std::string path;
  /// "size" (over the largest indexed file), "link" (a link that dangles,
  /// loops or leads out of the project), "special-file" (a FIFO, socket or
  /// device), "name" (not valid UTF-8), "unreadable" or "budget" (its
  /// extraction ran over the work budget).
  std::string reason;

  friend bool operator==(const SkippedFile&, const SkippedFile&) = default;
};

/// The outcome of one index run.
struct CodeIndexResult {
  int32_t files_indexed = 0;
  /// Unsupported, missing or too large; unchanged files of an incremental run
  /// are not counted.
  int32_t files_skipped = 0;
  /// Files of an incremental run whose stored facts were still current.
  int32_t files_unchanged = 0;
  int32_t files_deleted = 0;
  int32_t symbol_count = 0;
  int32_t reference_count = 0;
  int32_t edge_count = 0;
  int32_t diagnostic_count = 0;
  /// Every provider's health, tested at the end of the run.
  ImmutableList<CodeProviderHealth> provider_health;
  /// Indexed files of a language with declaration patterns in which they
  /// found nothing (each also has a "no-symbols" diagnostic).
  int32_t files_without_symbols = 0;
  /// What the run must tell its user, one sentence each: a file skipped
  /// because its extraction ran over the budget, with the reason.
  ImmutableList<std::string> warnings;
  /// Files of no known language (counted in files_skipped too).
  int32_t files_unsupported = 0;
  /// Every other skipped file, in the walk's order, with its reason.
  ImmutableList<SkippedFile> skipped_files;

  friend bool operator==(const CodeIndexResult&, const CodeIndexResult&) = default;
};

/// A symbol search; an absent member does not filter.
struct CodeSymbolQuery {
  /// Part of the symbol name.
  std::optional<std::string> query;
  /// Prefix of the relative file path.
  std::optional<std::string> path;
  /// Exact symbol kind.
  std::optional<std::string> kind;

  friend bool operator==(const CodeSymbolQuery&, const CodeSymbolQuery&) = default;
};

/// A dependency-graph search; every filter given must hold.
struct CodeGraphQuery {
  /// Edges whose source or target is this id.
  std::optional<std::string> symbol_id;
  /// Edges whose source or target id starts with this prefix.
  std::optional<std::string> path;
  /// Requested depth; the store answers direct edges only.
  int32_t depth = 1;
  std::optional<std::string> edge_kind;
  /// Edges whose source is this id.
  std::optional<std::string> from;
  /// Edges whose target id or target name is this value.
  std::optional<std::string> to;
  /// Also list the references whose target is this name.
  std::optional<std::string> references;
  /// "calls" edges whose target id or target name is this value.
  std::optional<std::string> callers;
  /// "calls" edges whose source is this id.
  std::optional<std::string> callees;

  friend bool operator==(const CodeGraphQuery&, const CodeGraphQuery&) = default;
};

/// The answer to a CodeGraphQuery.
struct CodeGraphResult {
  /// The symbols at the ends of the edges found.
  ImmutableList<CodeSymbol> symbols;
  ImmutableList<CodeDependencyEdge> edges;
  ImmutableList<CodeReference> references;

  friend bool operator==(const CodeGraphResult&, const CodeGraphResult&) = default;
};

std::string ToString(const CodeProviderHealth& value);
std::string ToString(const SkippedFile& value);
std::string ToString(const CodeIndexResult& value);
std::string ToString(const CodeSymbolQuery& value);
std::string ToString(const CodeGraphQuery& value);
std::string ToString(const CodeGraphResult& value);
std::ostream& operator<<(std::ostream& out, const CodeProviderHealth& value);
std::ostream& operator<<(std::ostream& out, const SkippedFile& value);
std::ostream& operator<<(std::ostream& out, const CodeIndexResult& value);
std::ostream& operator<<(std::ostream& out, const CodeSymbolQuery& value);
std::ostream& operator<<(std::ostream& out, const CodeGraphQuery& value);
std::ostream& operator<<(std::ostream& out, const CodeGraphResult& value);

}  // namespace drov::sdk::code_intelligence

template <>
struct std::hash<drov::sdk::code_intelligence::CodeProviderHealth> {
  size_t operator()(const drov::sdk::code_intelligence::CodeProviderHealth& value) const;
};
template <>
struct std::hash<drov::sdk::code_intelligence::SkippedFile> {
  size_t operator()(const drov::sdk::code_intelligence::SkippedFile& value) const;
};
template <>
struct std::hash<drov::sdk::code_intelligence::CodeIndexResult> {
  size_t operator()(const drov::sdk::code_intelligence::CodeIndexResult& value) const;
};
template <>
struct std::hash<drov::sdk::code_intelligence::CodeSymbolQuery> {
  size_t operator()(const drov::sdk::code_intelligence::CodeSymbolQuery& value) const;
};
template <>
struct std::hash<drov::sdk::code_intelligence::CodeGraphQuery> {
  size_t operator()(const drov::sdk::code_intelligence::CodeGraphQuery& value) const;
};
template <>
struct std::hash<drov::sdk::code_intelligence::CodeGraphResult> {
  size_t operator()(const drov::sdk::code_intelligence::CodeGraphResult& value) const;
};

#endif  // DROV_SDK_CODE_INTELLIGENCE_CODE_QUERIES_H_

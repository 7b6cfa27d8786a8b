#ifndef DROV_CLI_COMMANDS_CODE_JSON_CONTEXT_H_
#define DROV_CLI_COMMANDS_CODE_JSON_CONTEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/code_intelligence/code_facts.h"
#include "sdk/code_intelligence/code_queries.h"

namespace drov::cli::commands {

/// What `md --json` prints: each member is filled only when its option asked
/// for it (the table of contents also when no option was given).
struct MarkdownQueryJsonResult {
  /// The `file` argument exactly as written.
  std::string file_path;
  std::optional<std::string> frontmatter;
  std::optional<std::vector<sdk::code_intelligence::MarkdownSection>> toc;
  /// The --section value.
  std::optional<std::string> section;
  std::optional<std::vector<sdk::code_intelligence::MarkdownSection>> sections;
  std::optional<bool> section_matched;

  friend bool operator==(const MarkdownQueryJsonResult&, const MarkdownQueryJsonResult&) = default;
};

/// The JSON documents of the code and md commands: compact, camelCase
/// members in the records' order, absent values written as null, strings in
/// the default safe escaping (so every document is plain ASCII), shortest
/// round-trip numbers, times in ISO 8601 with the fraction trimmed and the
/// offset always written.
/// Whether a query's answer was cut at its limit, and how many rows the
/// query matched in all (absent when the store could not count them).
struct AnswerCut {
  bool truncated = false;
  std::optional<int64_t> total;
};

class CodeJsonContext {
 public:
  static std::string Serialize(const sdk::code_intelligence::CodeIndexResult& value);
  /// A list that was cut is an object instead of an array: its rows under
  /// "symbols" (or "diagnostics"), "truncated": true and "total".
  static std::string Serialize(const std::vector<sdk::code_intelligence::CodeSymbol>& value,
                               const AnswerCut& cut = {});
  /// Also "truncated" (whether the edges or the references were cut) and
  /// "totalEdges" and "totalReferences" (what the query matched; null when
  /// cut and not counted).
  static std::string Serialize(const sdk::code_intelligence::CodeGraphResult& value,
                               const AnswerCut& edges = {}, const AnswerCut& references = {});
  static std::string Serialize(const std::vector<sdk::code_intelligence::CodeDiagnostic>& value,
                               const AnswerCut& cut = {});
  static std::string Serialize(const MarkdownQueryJsonResult& value);
};

}  // namespace drov::cli::commands

#endif  // DROV_CLI_COMMANDS_CODE_JSON_CONTEXT_H_

#ifndef DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_INDEX_ROWS_H_
#define DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_INDEX_ROWS_H_

// Moving code-model values in and out of statement rows column group by
// column group, in the column order of the statement's text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "infrastructure/storage/sqlite/sqlite_statement.h"
#include "sdk/code_intelligence/provider_provenance.h"
#include "sdk/code_intelligence/source_span.h"

namespace drov::infrastructure::code_intelligence {

/// `Parts` joined into one text when compiling, so that statements sharing
/// a column group or a clause spell it once and still each stay one fixed
/// text.
template <const std::string_view&... Parts>
struct JoinedText {
 private:
  static constexpr auto kChars = [] {
    std::array<char, (Parts.size() + ... + 0)> chars{};
    size_t at = 0;
    for (std::string_view part : {Parts...}) {
      for (char c : part) chars[at++] = c;
    }
    return chars;
  }();

 public:
  static constexpr std::string_view kText{kChars.data(), kChars.size()};
};

/// The six position columns and the five provenance columns of every fact
/// table, in the order RowBinder binds and RowReader reads them; the
/// parameter lists name them alike for the insert statements.
inline constexpr std::string_view kSpanColumns =
    "start_line, start_column, end_line, end_column, start_byte, end_byte";
inline constexpr std::string_view kProvenanceColumns =
    "provider_id, provider_version, query_version, fact_kind, confidence";
inline constexpr std::string_view kSpanParameters =
    "@startLine, @startColumn, @endLine, @endColumn, @startByte, @endByte";
inline constexpr std::string_view kProvenanceParameters =
    "@providerId, @providerVersion, @queryVersion, @factKind, @confidence";

/// Binds one row's values to a prepared statement by position, in the order
/// its parameters first appear in the text, then runs it. Saves bind
/// hundreds of thousands of rows, so names are not looked up per value.
class RowBinder {
 public:
  explicit RowBinder(storage::sqlite::Statement& statement) : statement_(statement) {}

  RowBinder& Add(std::string_view text) {
    return Next([&](int i) { statement_.BindAt(i, text); });
  }
  RowBinder& Add(const std::string& text) { return Add(std::string_view(text)); }
  RowBinder& Add(const std::optional<std::string>& text) {
    return Next([&](int i) { statement_.BindAt(i, text); });
  }
  RowBinder& Add(int64_t value) {
    return Next([&](int i) { statement_.BindAt(i, value); });
  }
  RowBinder& Add(int32_t value) { return Add(static_cast<int64_t>(value)); }
  RowBinder& Add(double value) {
    return Next([&](int i) { statement_.BindAt(i, value); });
  }
  /// The six position columns.
  RowBinder& Add(const sdk::code_intelligence::SourceSpan& span);
  /// The six position columns, all NULL for an absent span.
  RowBinder& Add(const std::optional<sdk::code_intelligence::SourceSpan>& span);
  /// The five provenance columns.
  RowBinder& Add(const sdk::code_intelligence::ProviderProvenance& provenance);

  /// Runs the statement and leaves it ready for the next row.
  void Run() { statement_.Run(); }

 private:
  template <typename BindOne>
  RowBinder& Next(BindOne bind) {
    bind(++index_);
    return *this;
  }

  storage::sqlite::Statement& statement_;
  int index_ = 0;
};

/// Reads the columns of the statement's current row from left to right,
/// from column `first`.
class RowReader {
 public:
  explicit RowReader(const storage::sqlite::Statement& statement, int first = 0)
      : statement_(statement), index_(first) {}

  std::string Text() { return statement_.Text(index_++); }
  std::optional<std::string> OptionalText() { return statement_.OptionalText(index_++); }
  int64_t Int64() { return statement_.Int64(index_++); }
  int32_t Int32() { return static_cast<int32_t>(statement_.Int64(index_++)); }
  double Double() { return statement_.Double(index_++); }
  /// The six position columns.
  sdk::code_intelligence::SourceSpan Span();
  /// The six position columns; absent when the first of them is NULL.
  std::optional<sdk::code_intelligence::SourceSpan> OptionalSpan();
  /// The five provenance columns.
  sdk::code_intelligence::ProviderProvenance Provenance();

 private:
  const storage::sqlite::Statement& statement_;
  int index_;
};

}  // namespace drov::infrastructure::code_intelligence

#endif  // DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_INDEX_ROWS_H_

/*
 * Binds spans and provenance to consecutive statement parameters and reads them back through a
 * running index, so both directions must take the fields in the order of the statement's column
 * lists.
 */
#include "infrastructure/code_intelligence/code_index_rows.h"

namespace drov::infrastructure::code_intelligence {

using sdk::code_intelligence::ProviderProvenance;
using sdk::code_intelligence::SourceSpan;

namespace {
// Must equal the number of fields a span binds and reads, since both NULL paths count by it.
constexpr int kSpanColumnCount = 6;
}  // namespace

RowBinder& RowBinder::Add(const SourceSpan& span) {
  return Add(span.start_line)
      .Add(span.start_column)
      .Add(span.end_line)
      .Add(span.end_column)
      .Add(span.start_byte)
      .Add(span.end_byte);
}

RowBinder& RowBinder::Add(const std::optional<SourceSpan>& span) {
  if (span) return Add(*span);
  // An absent span still uses up its six parameters; otherwise the row's later values would bind
  // too early.
  for (int i = 0; i < kSpanColumnCount; ++i) Next([&](int index) { statement_.BindNullAt(index); });
  return *this;
}

RowBinder& RowBinder::Add(const ProviderProvenance& provenance) {
  return Add(provenance.provider_id.str())
      .Add(provenance.provider_version.str())
      .Add(provenance.query_version.str())
      .Add(provenance.fact_kind.str())
      .Add(provenance.confidence);
}

SourceSpan RowReader::Span() {
  SourceSpan span;
  span.start_line = Int32();
  span.start_column = Int32();
  span.end_line = Int32();
  span.end_column = Int32();
  span.start_byte = Int32();
  span.end_byte = Int32();
  return span;
}

std::optional<SourceSpan> RowReader::OptionalSpan() {
  // The NULL test does not advance, so this path skips the whole group itself: from index 3 to 9,
  // say.
  if (statement_.IsNull(index_)) {
    index_ += kSpanColumnCount;
    return std::nullopt;
  }
  return Span();
}

ProviderProvenance RowReader::Provenance() {
  ProviderProvenance provenance;
  provenance.provider_id = Text();
  provenance.provider_version = Text();
  provenance.query_version = Text();
  provenance.fact_kind = Text();
  provenance.confidence = Double();
  return provenance;
}

}  // namespace drov::infrastructure::code_intelligence

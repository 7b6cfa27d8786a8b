#ifndef DROV_INFRASTRUCTURE_FILTERS_FILTER_JSON_CONTEXT_H_
#define DROV_INFRASTRUCTURE_FILTERS_FILTER_JSON_CONTEXT_H_

#include <optional>
#include <string_view>

#include "common/result.h"
#include "domain/filters/filter_definition.h"

namespace drov::infrastructure::filters {

/// Reads the filter file format: one JSON object holding one filter
/// definition. The reader is strict so that a malformed file is skipped as a
/// whole rather than half-applied: member names are matched exactly (other
/// spellings are skipped with their value), comments and trailing commas are
/// refused, and a value of the wrong JSON type makes the document invalid.
/// Enumerations are read from a name (any letter case), a string of decimal
/// digits or a JSON integer; a number without a member is taken unchanged.
class FilterJsonContext {
 public:
  /// The definition read from `json`; none when the document is the JSON
  /// literal null. Fails with "INVALID_FILTER_DOCUMENT" when the document
  /// breaks the format. Members the object leaves out keep their defaults.
  static common::Result<std::optional<domain::filters::FilterDefinition>> Read(
      std::string_view json);
};

}  // namespace drov::infrastructure::filters

#endif  // DROV_INFRASTRUCTURE_FILTERS_FILTER_JSON_CONTEXT_H_

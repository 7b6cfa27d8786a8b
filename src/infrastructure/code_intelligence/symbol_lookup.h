#ifndef DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_SYMBOL_LOOKUP_H_
#define DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_SYMBOL_LOOKUP_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sdk/code_intelligence/code_facts.h"

namespace drov::infrastructure::code_intelligence {

/// How an edge's target name was resolved against the symbols of its file.
struct ResolvedTarget {
  /// The symbol's id for "local-symbol", else the name itself.
  std::string target;
  /// "local-symbol", "unresolved" (several candidates) or "external-name".
  std::string status;
};

/// The symbols of one file by name (ordinal, case-sensitive), each name with
/// its symbols in list order. Holds views of the list, which must outlive it
/// unchanged.
class SymbolsByName {
 public:
  explicit SymbolsByName(std::span<const sdk::code_intelligence::CodeSymbol> symbols);

  /// The first symbol of the list that bears the name, or null.
  const sdk::code_intelligence::CodeSymbol* First(std::string_view name) const;

  /// One bearer: its id, "local-symbol"; several: the name, "unresolved";
  /// none: the name, "external-name".
  ResolvedTarget Resolve(std::string_view name) const;

  /// As Resolve, except that among several bearers the one `preferred`
  /// alone accepts (given its index in the list), when exactly one is, is
  /// the target, "local-symbol".
  ResolvedTarget Resolve(std::string_view name, const std::function<bool(size_t)>& preferred) const;

 private:
  std::span<const sdk::code_intelligence::CodeSymbol> symbols_;
  std::unordered_map<std::string_view, std::vector<size_t>> by_name_;
};

/// Finds the symbol that contains an offset: the nearest function, method or
/// constructor that starts at or before it, else the nearest symbol of any
/// kind; among equal starts the earliest in the list. Span ends are not
/// looked at. Binary search over start offsets sorted once, since every call
/// and override of a file asks.
class ContainerIndex {
 public:
  explicit ContainerIndex(std::span<const sdk::code_intelligence::CodeSymbol> symbols);

  /// `offset` in UTF-16 units, like the spans. Null when no symbol starts at
  /// or before it.
  const sdk::code_intelligence::CodeSymbol* Nearest(int32_t offset) const;

 private:
  using Starts = std::vector<std::pair<int32_t, size_t>>;  // (start, list index), sorted
  const sdk::code_intelligence::CodeSymbol* NearestIn(const Starts& starts, int32_t offset) const;

  std::span<const sdk::code_intelligence::CodeSymbol> symbols_;
  Starts callables_;
  Starts all_;
};

}  // namespace drov::infrastructure::code_intelligence

#endif  // DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_SYMBOL_LOOKUP_H_

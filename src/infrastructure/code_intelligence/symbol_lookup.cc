#include "infrastructure/code_intelligence/symbol_lookup.h"

#include <algorithm>

namespace drov::infrastructure::code_intelligence {

using sdk::code_intelligence::CodeSymbol;

SymbolsByName::SymbolsByName(std::span<const CodeSymbol> symbols) : symbols_(symbols) {
  by_name_.reserve(symbols.size());
  for (size_t i = 0; i < symbols.size(); ++i) by_name_[symbols[i].name].push_back(i);
}

const CodeSymbol* SymbolsByName::First(std::string_view name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &symbols_[it->second.front()];
}

ResolvedTarget SymbolsByName::Resolve(std::string_view name) const {
  auto it = by_name_.find(name);
  if (it == by_name_.end()) return {std::string(name), "external-name"};
  if (it->second.size() > 1) return {std::string(name), "unresolved"};
  return {symbols_[it->second.front()].id, "local-symbol"};
}

ResolvedTarget SymbolsByName::Resolve(std::string_view name,
                                      const std::function<bool(size_t)>& preferred) const {
  auto it = by_name_.find(name);
  if (it == by_name_.end() || it->second.size() == 1) return Resolve(name);
  const size_t* chosen = nullptr;
  for (const size_t& index : it->second) {
    if (!preferred(index)) continue;
    if (chosen != nullptr) return {std::string(name), "unresolved"};
    chosen = &index;
  }
  if (chosen == nullptr) return {std::string(name), "unresolved"};
  return {symbols_[*chosen].id, "local-symbol"};
}

ContainerIndex::ContainerIndex(std::span<const CodeSymbol> symbols) : symbols_(symbols) {
  all_.reserve(symbols.size());
  for (size_t i = 0; i < symbols.size(); ++i) {
    const CodeSymbol& symbol = symbols[i];
    all_.emplace_back(symbol.span.start_byte, i);
    if (symbol.kind == "function" || symbol.kind == "method" || symbol.kind == "constructor") {
      callables_.emplace_back(symbol.span.start_byte, i);
    }
  }
  std::sort(all_.begin(), all_.end());
  std::sort(callables_.begin(), callables_.end());
}

const CodeSymbol* ContainerIndex::NearestIn(const Starts& starts, int32_t offset) const {
  auto after =
      std::upper_bound(starts.begin(), starts.end(), offset,
                       [](int32_t value, const auto& entry) { return value < entry.first; });
  if (after == starts.begin()) return nullptr;
  int32_t start = std::prev(after)->first;
  // Sorted by (start, index): the first entry with this start is the
  // earliest in the list.
  auto first = std::lower_bound(starts.begin(), after, start, [](const auto& entry, int32_t value) {
    return entry.first < value;
  });
  return &symbols_[first->second];
}

const CodeSymbol* ContainerIndex::Nearest(int32_t offset) const {
  if (const CodeSymbol* callable = NearestIn(callables_, offset)) return callable;
  return NearestIn(all_, offset);
}

}  // namespace drov::infrastructure::code_intelligence

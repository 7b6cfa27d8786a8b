#ifndef DROV_SDK_CODE_INTELLIGENCE_PROVIDER_PROVENANCE_H_
#define DROV_SDK_CODE_INTELLIGENCE_PROVIDER_PROVENANCE_H_

#include <cmath>
#include <cstddef>
#include <ostream>
#include <string>

#include "common/shared_string.h"

namespace drov::sdk::code_intelligence {

/// Which structure provider produced a fact and how far it is trusted. One
/// value is usually shared by every fact of a document; extraction steps
/// derive copies with another confidence.
struct ProviderProvenance {
  // Shared texts: every fact of a file carries a copy.
  /// "tree-sitter", "markdown" or "regex-fallback".
  common::SharedString provider_id;
  common::SharedString provider_version;
  /// Version of the extraction rules, e.g. "regex-1".
  common::SharedString query_version;
  /// "syntactic" or "heuristic".
  common::SharedString fact_kind;
  /// Between 0 and 1.
  double confidence = 0;

  /// The same provenance with another confidence.
  ProviderProvenance WithConfidence(double value) const {
    ProviderProvenance copy = *this;
    copy.confidence = value;
    return copy;
  }

  /// Confidences compare numerically, except that a NaN equals a NaN.
  friend bool operator==(const ProviderProvenance& a, const ProviderProvenance& b) {
    bool same_confidence =
        a.confidence == b.confidence || (std::isnan(a.confidence) && std::isnan(b.confidence));
    return same_confidence && a.provider_id == b.provider_id &&
           a.provider_version == b.provider_version && a.query_version == b.query_version &&
           a.fact_kind == b.fact_kind;
  }
};

std::string ToString(const ProviderProvenance& value);
std::ostream& operator<<(std::ostream& out, const ProviderProvenance& value);

}  // namespace drov::sdk::code_intelligence

template <>
struct std::hash<drov::sdk::code_intelligence::ProviderProvenance> {
  size_t operator()(const drov::sdk::code_intelligence::ProviderProvenance& value) const;
};

#endif  // DROV_SDK_CODE_INTELLIGENCE_PROVIDER_PROVENANCE_H_

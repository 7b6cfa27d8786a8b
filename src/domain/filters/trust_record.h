#ifndef DROV_DOMAIN_FILTERS_TRUST_RECORD_H_
#define DROV_DOMAIN_FILTERS_TRUST_RECORD_H_

#include <string>

#include "common/time_format.h"

namespace drov::domain::filters {

/// The user's trust in one project filter file: the file takes effect only
/// while its bytes still hash to `file_hash`. Equality compares the strings
/// exactly and `granted_at` as an instant (its offset does not count).
struct TrustRecord {
  /// The project root exactly as the project-root detector returned it.
  std::string project_root;
  /// The filter directory, a separator and the file name.
  std::string filter_file_path;
  /// SHA-256 of the file's bytes as 64 upper-case hexadecimal digits.
  std::string file_hash;
  common::DateTimeOffset granted_at;

  friend bool operator==(const TrustRecord&, const TrustRecord&) = default;
};

}  // namespace drov::domain::filters

#endif  // DROV_DOMAIN_FILTERS_TRUST_RECORD_H_

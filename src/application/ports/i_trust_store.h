#ifndef DROV_APPLICATION_PORTS_I_TRUST_STORE_H_
#define DROV_APPLICATION_PORTS_I_TRUST_STORE_H_

#include <stop_token>
#include <string>
#include <vector>

#include "common/result.h"
#include "domain/filters/trust_record.h"

namespace drov::application::ports {

/// Keeps which project filter files the user trusts, each with the hash of
/// the bytes it was trusted with. Implementations keep no per-call state.
class ITrustStore {
 public:
  virtual ~ITrustStore() = default;

  /// True only when a record for this project root and file path holds
  /// exactly this hash (case-sensitive). False, never an error, when the
  /// trust cannot be determined: an untrusted file simply stays off.
  virtual bool IsTrusted(const std::string& project_root, const std::string& filter_file_path,
                         const std::string& file_hash) const = 0;

  /// Inserts the record, or replaces hash and time of the record for its
  /// project root and file path. Fails with a "storage." error when the
  /// grant could not be written, so that the user is not told a file is
  /// trusted when it is not.
  virtual common::Result<common::Unit> Grant(const domain::filters::TrustRecord& record,
                                             std::stop_token stop) const = 0;

  /// Every record of every project, newest first; empty when the storage
  /// cannot be read.
  virtual std::vector<domain::filters::TrustRecord> GetAll(std::stop_token stop) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_I_TRUST_STORE_H_

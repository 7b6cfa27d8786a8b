#ifndef DROV_APPLICATION_PORTS_STORAGE_PROVISIONER_H_
#define DROV_APPLICATION_PORTS_STORAGE_PROVISIONER_H_

#include <stop_token>

#include "common/result.h"

namespace drov::application::ports {

/// Makes sure, before `init` writes anything, that the database exists in
/// its current schema and that the artifacts directory exists.
class IStorageProvisioner {
 public:
  virtual ~IStorageProvisioner() = default;

  /// Failures carry the schema gate's "schema." code, or "storage.io_error" /
  /// "storage.access_denied" for the artifacts directory.
  virtual common::Result<common::Unit> Provision(std::stop_token stop) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_STORAGE_PROVISIONER_H_

#ifndef DROV_APPLICATION_PORTS_PROJECT_REGISTRY_H_
#define DROV_APPLICATION_PORTS_PROJECT_REGISTRY_H_

#include <stop_token>
#include <string>
#include <vector>

#include "common/result.h"
#include "domain/projects/project_registration.h"

namespace drov::application::ports {

/// Remembers the projects into which `init` installed an agent's
/// project-local integration, so that `uninstall` can find them again. Root
/// paths and agent keys are kept verbatim: no normalisation, case-sensitive.
/// Safe for concurrent calls.
class IProjectRegistry {
 public:
  virtual ~IProjectRegistry() = default;

  /// Adds the pair, or moves its time to now when it is registered already.
  /// Failures carry a "storage." code.
  virtual common::Result<common::Unit> Register(const std::string& project_root,
                                                const std::string& agent_key,
                                                std::stop_token stop) const = 0;

  /// Removes the pair; succeeds also when it was not registered.
  virtual common::Result<common::Unit> Unregister(const std::string& project_root,
                                                  const std::string& agent_key,
                                                  std::stop_token stop) const = 0;

  /// The agent's registrations, oldest first; empty also when storage is
  /// unavailable.
  virtual std::vector<domain::projects::ProjectRegistration> GetByAgent(
      const std::string& agent_key, std::stop_token stop) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_PROJECT_REGISTRY_H_

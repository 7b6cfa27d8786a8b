#ifndef DROV_DOMAIN_PROJECTS_PROJECT_REGISTRATION_H_
#define DROV_DOMAIN_PROJECTS_PROJECT_REGISTRATION_H_

#include <string>

#include "common/time_format.h"

namespace drov::domain::projects {

/// One project root into which `init` installed one agent's integration.
/// Equal when root and key are equal (ordinal) and the times name the same
/// instant.
struct ProjectRegistration {
  std::string root_path;
  /// The key of the agent adapter ("claude", "codex", ...).
  std::string agent_key;
  common::DateTimeOffset installed_at;

  friend bool operator==(const ProjectRegistration&, const ProjectRegistration&) = default;

  /// Diagnostic text: "ProjectRegistration { RootPath = ..., AgentKey = ...,
  /// InstalledAt = 01/02/2026 03:04:05 +00:00 }".
  std::string ToString() const;
};

}  // namespace drov::domain::projects

#endif  // DROV_DOMAIN_PROJECTS_PROJECT_REGISTRATION_H_

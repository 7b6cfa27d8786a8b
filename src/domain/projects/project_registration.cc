#include "domain/projects/project_registration.h"

namespace drov::domain::projects {

std::string ProjectRegistration::ToString() const {
  // The invariant general form "MM/dd/yyyy HH:mm:ss zzz", taken apart from
  // the fixed-width round-trip form "yyyy-MM-ddTHH:mm:ss.fffffff+hh:mm".
  const std::string iso = common::FormatIso8601Round(installed_at);
  const std::string when = iso.substr(5, 2) + "/" + iso.substr(8, 2) + "/" + iso.substr(0, 4) +
                           " " + iso.substr(11, 8) + " " + iso.substr(27);
  return "ProjectRegistration { RootPath = " + root_path + ", AgentKey = " + agent_key +
         ", InstalledAt = " + when + " }";
}

}  // namespace drov::domain::projects

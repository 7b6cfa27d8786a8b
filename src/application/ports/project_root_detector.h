#ifndef DROV_APPLICATION_PORTS_PROJECT_ROOT_DETECTOR_H_
#define DROV_APPLICATION_PORTS_PROJECT_ROOT_DETECTOR_H_

#include <optional>
#include <string>

namespace drov::application::ports {

/// Finds the project a directory belongs to: the nearest directory, going
/// upward from the start directory, that holds a `.git` directory, a `.drov`
/// directory, or a "*.sln", "*.slnx" or "*.csproj" file.
class IProjectRootDetector {
 public:
  virtual ~IProjectRootDetector() = default;

  /// The root's absolute path, or nothing when no directory up to the file
  /// system root holds a marker. Raises std::filesystem::filesystem_error
  /// when a directory on the way cannot be listed (a missing start directory
  /// included); callers decide whether that is fatal.
  virtual std::optional<std::string> Detect(const std::string& start_directory) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_PROJECT_ROOT_DETECTOR_H_

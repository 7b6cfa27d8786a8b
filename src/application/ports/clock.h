#ifndef DROV_APPLICATION_PORTS_CLOCK_H_
#define DROV_APPLICATION_PORTS_CLOCK_H_

#include <chrono>

namespace drov::application::ports {

/// The current time, as a port so that time-dependent logic can be tested
/// with a fixed clock.
class IClock {
 public:
  virtual ~IClock() = default;

  /// The current time in UTC (system_clock counts UTC since the epoch).
  virtual std::chrono::system_clock::time_point UtcNow() const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_CLOCK_H_

#ifndef DROV_INFRASTRUCTURE_SYSTEM_SYSTEM_CLOCK_H_
#define DROV_INFRASTRUCTURE_SYSTEM_SYSTEM_CLOCK_H_

#include <chrono>

#include "application/ports/clock.h"

namespace drov::infrastructure::system {

/// The real clock: every read asks the system anew.
class SystemClock : public application::ports::IClock {
 public:
  std::chrono::system_clock::time_point UtcNow() const override {
    return std::chrono::system_clock::now();
  }
};

}  // namespace drov::infrastructure::system

#endif  // DROV_INFRASTRUCTURE_SYSTEM_SYSTEM_CLOCK_H_

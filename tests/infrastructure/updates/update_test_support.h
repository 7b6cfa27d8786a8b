#ifndef DROV_TESTS_INFRASTRUCTURE_UPDATES_UPDATE_TEST_SUPPORT_H_
#define DROV_TESTS_INFRASTRUCTURE_UPDATES_UPDATE_TEST_SUPPORT_H_

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "application/ports/clock.h"
#include "application/ports/config_loader.h"
#include "application/ports/version_provider.h"

namespace drov::testing {

/// A configuration with a chosen storage directory and release settings;
/// `broken` makes every load raise like a configuration file that is not
/// JSON.
class FakeUpdateConfig : public application::ports::IConfigLoader {
 public:
  common::Result<domain::config::DrovConfig> Load(std::stop_token) const override {
    if (broken) throw application::ports::ConfigFileError("/broken/config.json", "not JSON");
    return common::Result<domain::config::DrovConfig>::Ok(config);
  }
  domain::config::DrovConfig config = [] {
    domain::config::DrovConfig c;
    c.release_repository = "drov-project/drov";
    return c;
  }();
  bool broken = false;
};

/// Sets an environment variable until it goes out of scope.
class VariableOverride {
 public:
  VariableOverride(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    setenv(name_.c_str(), value.c_str(), 1);
  }
  ~VariableOverride() {
    if (saved_) {
      setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  VariableOverride(const VariableOverride&) = delete;
  VariableOverride& operator=(const VariableOverride&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

/// Points HOME somewhere else until it goes out of scope.
class HomeOverride : public VariableOverride {
 public:
  explicit HomeOverride(const std::string& home) : VariableOverride("HOME", home) {}
};

class FixedClock : public application::ports::IClock {
 public:
  std::chrono::system_clock::time_point UtcNow() const override { return now; }
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
};

class FixedRuntime : public application::ports::IRuntimeIdentifierProvider {
 public:
  std::string RuntimeIdentifier() const override { return identifier; }
  std::string identifier = "linux-x64";
};

}  // namespace drov::testing

#endif  // DROV_TESTS_INFRASTRUCTURE_UPDATES_UPDATE_TEST_SUPPORT_H_

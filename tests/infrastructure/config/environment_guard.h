#ifndef DROV_TESTS_INFRASTRUCTURE_CONFIG_ENVIRONMENT_GUARD_H_
#define DROV_TESTS_INFRASTRUCTURE_CONFIG_ENVIRONMENT_GUARD_H_

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>

extern char** environ;

namespace drov::testing {

/// Clears every DROV_ variable (any letter case) of the test process and
/// restores the environment as it was when the guard goes away, so in-process
/// configuration tests see only the variables they set.
class DrovEnvironmentGuard {
 public:
  DrovEnvironmentGuard() {
    for (char** e = environ; *e != nullptr; ++e) {
      std::string_view entry(*e);
      std::size_t eq = entry.find('=');
      if (eq == std::string_view::npos) continue;
      std::string name(entry.substr(0, eq));
      if (IsDrovName(name)) saved_[name] = std::string(entry.substr(eq + 1));
    }
    for (const auto& [name, value] : saved_) unsetenv(name.c_str());
  }
  ~DrovEnvironmentGuard() {
    for (const std::string& name : set_) unsetenv(name.c_str());
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  DrovEnvironmentGuard(const DrovEnvironmentGuard&) = delete;
  DrovEnvironmentGuard& operator=(const DrovEnvironmentGuard&) = delete;

  void Set(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
    set_.insert(name);
  }

 private:
  static bool IsDrovName(const std::string& name) {
    if (name.size() < 5) return false;
    std::string head = name.substr(0, 5);
    for (char& c : head) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return head == "DROV_";
  }

  std::map<std::string, std::string> saved_;
  std::set<std::string> set_;
};

}  // namespace drov::testing

#endif  // DROV_TESTS_INFRASTRUCTURE_CONFIG_ENVIRONMENT_GUARD_H_

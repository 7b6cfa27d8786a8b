#ifndef DROV_TESTS_INFRASTRUCTURE_HOOKS_HOOK_TEST_SUPPORT_H_
#define DROV_TESTS_INFRASTRUCTURE_HOOKS_HOOK_TEST_SUPPORT_H_

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "domain/hooks/agent_hook_input.h"
#include "infrastructure/hooks/claude_permission_gate.h"
#include "infrastructure/skills/skill_renderer.h"
#include "test_support.h"

namespace drov::testing {

/// A parsed payload as the hook reader hands it to the adapters.
inline domain::hooks::JsonPayload Payload(const std::string& json) {
  return std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::parse(json));
}

/// A permission gate with a fixed answer, counting how often it was asked.
class FixedPermissionGate : public infrastructure::hooks::ClaudePermissionGate {
 public:
  explicit FixedPermissionGate(bool allows) : allows_(allows) {}
  bool AllowsRewrite(const domain::hooks::AgentHookInput&) const override {
    ++asked;
    return allows_;
  }
  bool AllowsRedirect(const domain::hooks::AgentHookInput&) const override {
    ++asked;
    return allows_;
  }
  std::vector<std::string> AddedDirectories(const domain::hooks::AgentHookInput&) const override {
    return added_directories;
  }
  mutable int asked = 0;
  std::vector<std::string> added_directories;

 private:
  bool allows_;
};

/// Sets environment variables for one test and puts back what was there
/// before.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) Apply(name, value);
  }
  void Set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    Apply(name, value);
  }

 private:
  static void Apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

  std::map<std::string, std::optional<std::string>> saved_;
};

/// Every entry under a folder with its bytes ("<dir>" for folders, links by
/// their target), to show that a run changed nothing.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string key = fs::relative(entry.path(), root).string();
    if (entry.is_symlink()) {
      out[key] = "<link " + fs::read_symlink(entry.path()).string() + ">";
    } else if (entry.is_directory()) {
      out[key] = "<dir>";
    } else if (entry.is_regular_file()) {
      out[key] = ReadFile(entry.path());
    } else {
      out[key] = "<special>";
    }
  }
  return out;
}

/// The paths whose entries differ between two snapshots, for readable
/// failure messages.
inline std::vector<std::string> ChangedPaths(const std::map<std::string, std::string>& before,
                                             const std::map<std::string, std::string>& after) {
  std::vector<std::string> changed;
  for (const auto& [path, content] : before) {
    auto it = after.find(path);
    if (it == after.end()) {
      changed.push_back("-" + path);
    } else if (it->second != content) {
      changed.push_back("~" + path);
    }
  }
  for (const auto& [path, content] : after) {
    if (!before.count(path)) changed.push_back("+" + path);
  }
  return changed;
}

/// The embedded documents, for adapters that build install plans.
inline const infrastructure::skills::SkillRenderer& Renderer() {
  static const infrastructure::skills::SkillRenderer renderer;
  return renderer;
}

}  // namespace drov::testing

#endif  // DROV_TESTS_INFRASTRUCTURE_HOOKS_HOOK_TEST_SUPPORT_H_

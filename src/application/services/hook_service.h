#ifndef DROV_APPLICATION_SERVICES_HOOK_SERVICE_H_
#define DROV_APPLICATION_SERVICES_HOOK_SERVICE_H_

#include <functional>
#include <stop_token>
#include <string_view>

#include "application/ports/read_redirector.h"
#include "application/services/command_rewrite_service.h"
#include "domain/hooks/agent_hook_input.h"
#include "domain/hooks/hook_decision.h"

namespace drov::application::services {

/// Decides what happens to a tool call an agent is about to make, knowing
/// nothing of agents' dialects: shell commands go to the rewrite service,
/// background runs and every other tool pass; a whole-file "Read" may be
/// answered with an outline. A rewrite carries the time-out the adapter put
/// into the input (the agent's own, never Drov's default), and wraps only
/// what the rewrite rule lets through for the input's working directory and
/// added directories. Keeps no per-call state.
class HookService {
 public:
  /// The read redirector, asked for only when a "Read" arrives (building it
  /// loads the structure providers, which a shell call must not pay for).
  using ReadRedirectorSource = std::function<const ports::IReadRedirector&()>;

  /// The rewrite service must outlive this service. Without a redirector
  /// every read passes.
  explicit HookService(const CommandRewriteService& rewrite_service,
                       ReadRedirectorSource read_redirector = nullptr)
      : rewrite_service_(rewrite_service), read_redirector_(std::move(read_redirector)) {}

  /// Catches nothing: a broken configuration file or a cancellation raised
  /// by the rewrite service reaches the caller.
  domain::hooks::HookDecision Process(const domain::hooks::AgentHookInput& input,
                                      std::stop_token stop = {}) const;

  /// Whether `command` already invokes Drov: after leading white space, the
  /// word "drov" alone or followed by a space (case-sensitive, no path).
  static bool IsDrovCommand(std::string_view command);

 private:
  /// Whether a "Read" asks for part of the file (an "offset" or a "limit"):
  /// the same lines of an outline would be wrong or empty.
  static bool ReadsLineRange(const domain::hooks::AgentHookInput& input);

  const CommandRewriteService& rewrite_service_;
  ReadRedirectorSource read_redirector_;
};

}  // namespace drov::application::services

#endif  // DROV_APPLICATION_SERVICES_HOOK_SERVICE_H_

#ifndef DROV_APPLICATION_PORTS_TOKEN_COUNTER_H_
#define DROV_APPLICATION_PORTS_TOKEN_COUNTER_H_

#include <string_view>

namespace drov::application::ports {

/// Answers how many tokens a text costs an agent; every size decision of the
/// output compression and every reported saving is taken in these counts.
/// Implementations are shared by concurrent callers and keep no per-call state.
class ITokenCounter {
 public:
  virtual ~ITokenCounter() = default;

  /// The token count of a UTF-8 text: always at least 1, never fails.
  virtual int EstimateTokens(std::string_view text) const = 0;

  /// Opens what counting needs ahead of the first count, so that a run can
  /// do it while its child runs. Never fails.
  virtual void Prepare() const {}
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_TOKEN_COUNTER_H_

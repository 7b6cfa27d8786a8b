#ifndef DROV_DOMAIN_SESSIONS_SESSION_STATS_H_
#define DROV_DOMAIN_SESSIONS_SESSION_STATS_H_

#include <cstdint>

namespace drov::domain::sessions {

/// The counters of a session, shown by the `session` command. Nothing
/// changes them after creation.
struct SessionStats {
  std::int32_t tool_call_count = 0;
  std::int32_t file_touch_count = 0;
  std::int64_t tokens_saved = 0;

  friend bool operator==(const SessionStats&, const SessionStats&) = default;
};

}  // namespace drov::domain::sessions

#endif  // DROV_DOMAIN_SESSIONS_SESSION_STATS_H_

#include "application/services/session_service.h"

#include <utility>

namespace drov::application::services {

using common::Guid;
using common::Result;
using domain::sessions::ContextSession;
using domain::sessions::SessionResolveOptions;

Result<ContextSession> SessionService::Init(SessionResolveOptions options,
                                            std::stop_token stop) const {
  options.create_if_missing = true;
  return resolver_.Resolve(options, std::move(stop));
}

Result<ContextSession> SessionService::Status(SessionResolveOptions options,
                                              std::stop_token stop) const {
  options.create_if_missing = false;
  return resolver_.Resolve(options, std::move(stop));
}

Result<ContextSession> SessionService::Attach(const Guid& session_id, std::stop_token stop) const {
  return repository_.Load(session_id, std::move(stop));
}

Result<ContextSession> SessionService::Checkpoint(const Guid& session_id,
                                                  std::stop_token stop) const {
  auto loaded = repository_.Load(session_id, stop);
  if (!loaded.IsOk()) return loaded;
  ContextSession checkpointed = std::move(loaded).Value();
  checkpointed.checkpointed_at = common::DateTimeOffset::UtcNow();
  checkpointed.updated_at = common::DateTimeOffset::UtcNow();
  auto saved = repository_.Save(checkpointed, std::move(stop));
  if (!saved.IsOk()) return Result<ContextSession>::Fail(saved.Error());
  return Result<ContextSession>::Ok(std::move(checkpointed));
}

}  // namespace drov::application::services

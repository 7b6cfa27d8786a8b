#include "application/services/config_service.h"

namespace drov::application::services {

common::Result<domain::config::DrovConfig> ConfigService::Load(std::stop_token stop) const {
  return loader_.Load(std::move(stop));
}

}  // namespace drov::application::services

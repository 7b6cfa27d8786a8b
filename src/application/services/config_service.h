#ifndef DROV_APPLICATION_SERVICES_CONFIG_SERVICE_H_
#define DROV_APPLICATION_SERVICES_CONFIG_SERVICE_H_

#include <stop_token>

#include "application/ports/config_loader.h"
#include "common/result.h"
#include "domain/config/drov_config.h"

namespace drov::application::services {

/// What the `config` command asks for: the resolved configuration. A thin
/// layer over the loader so that commands depend on a service, not a port
/// implementation. The loader must outlive the service.
class ConfigService {
 public:
  explicit ConfigService(const ports::IConfigLoader& loader) : loader_(loader) {}

  /// The loader's result, unchanged; its ConfigFileError passes through.
  common::Result<domain::config::DrovConfig> Load(std::stop_token stop = {}) const;

 private:
  const ports::IConfigLoader& loader_;
};

}  // namespace drov::application::services

#endif  // DROV_APPLICATION_SERVICES_CONFIG_SERVICE_H_

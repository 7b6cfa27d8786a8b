#include "domain/config/drov_config.h"

#include <filesystem>

#include "common/home_directory.h"

#ifndef DROV_RELEASE_REPOSITORY
#error "DROV_RELEASE_REPOSITORY must be defined by the build"
#endif

namespace drov::domain::config {
namespace {

DrovConfig MakeDefault() {
  DrovConfig config;
  config.storage_path = (std::filesystem::path(common::HomeDirectory()) / ".drov").string();
  config.release_repository = DROV_RELEASE_REPOSITORY;
  return config;
}

}  // namespace

const DrovConfig& DrovConfig::Default() {
  static const DrovConfig instance = MakeDefault();
  return instance;
}

}  // namespace drov::domain::config

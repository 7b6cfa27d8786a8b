#ifndef DROV_CLI_LAZY_H_
#define DROV_CLI_LAZY_H_

#include <memory>

#include "common/once.h"

namespace drov::cli {

/// One instance for the life of the process, built on first request with the
/// factory handed to Get. Two threads asking first at the same moment still
/// get a single instance.
template <typename T>
class Lazy {
 public:
  template <typename Factory>
  T& Get(Factory&& factory) {
    common::CallOnce(once_, [&] { value_ = factory(); });
    return *value_;
  }

 private:
  common::OnceFlag once_;
  std::unique_ptr<T> value_;
};

}  // namespace drov::cli

#endif  // DROV_CLI_LAZY_H_

#ifndef DROV_COMMON_RANDOM_BYTES_H_
#define DROV_COMMON_RANDOM_BYTES_H_

#include <cstddef>
#include <string>

namespace drov::common {

/// Fills `size` bytes at `out` from the operating system's cryptographically
/// secure random source (for identifiers, nonces and PKCE verifiers). Throws
/// std::runtime_error only when the system source is unavailable.
void FillRandomBytes(void* out, size_t size);

/// `size` random bytes from FillRandomBytes as a string.
std::string RandomBytes(size_t size);

}  // namespace drov::common

#endif  // DROV_COMMON_RANDOM_BYTES_H_

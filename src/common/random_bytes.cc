/*
 * Draws random bytes from the operating system, either into a caller's buffer or as a new string.
 */
#include "common/random_bytes.h"

#include <cerrno>
#include <stdexcept>

#if defined(__linux__)
#include <sys/random.h>
#else
#include <stdlib.h>  // arc4random_buf
#endif

namespace drov::common {

void FillRandomBytes(void* out, size_t size) {
#if defined(__linux__)
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ssize_t n = getrandom(p, size, 0);
    if (n < 0) {
      // A signal interrupted the call before it delivered bytes; p and size are unchanged, so the
      // same request repeats.
      if (errno == EINTR) continue;
      throw std::runtime_error("The system random source is unavailable.");
    }
    // getrandom may return fewer bytes than asked, so the loop requests the rest.
    p += n;
    size -= static_cast<size_t>(n);
  }
#else
  arc4random_buf(out, size);
#endif
}

std::string RandomBytes(size_t size) {
  std::string bytes(size, '\0');
  FillRandomBytes(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace drov::common

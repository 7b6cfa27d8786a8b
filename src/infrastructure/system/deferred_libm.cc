// The maths library, opened on the first call of one of its functions.
//
// Only SQL maths functions, number formatting and a few libraries' rarely
// taken paths call into libm, yet as a needed library the dynamic loader
// maps and relocates it at every start of every process. The executable is
// linked with --wrap for each libm function it references (see
// CMakeLists.txt), so those calls land here and libm drops out of the needed
// libraries; the results are libm's own.

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "infrastructure/system/dynamic_symbol.h"

#if defined(__GLIBC__)

namespace {

void* OpenLibm() {
  static void* const handle = [] {
    void* opened = ::dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
    if (opened == nullptr) {
      // No caller of a maths function can go on without its result.
      std::fprintf(stderr, "drov: cannot load the maths library: %s\n", ::dlerror());
      std::abort();
    }
    return opened;
  }();
  return handle;
}

// Every entry keeps its resolved address; a race resolves the same one twice.
template <typename Function>
Function Resolved(std::atomic<Function>& slot, const char* name) {
  Function function = slot.load(std::memory_order_acquire);
  if (function != nullptr) return function;
  if (!drov::infrastructure::system::ResolveSymbol(OpenLibm(), name, function)) {
    std::fprintf(stderr, "drov: the maths library lacks %s\n", name);
    std::abort();
  }
  slot.store(function, std::memory_order_release);
  return function;
}

}  // namespace

#define DROV_DEFER_LIBM(name, result, parameters, arguments)            \
  extern "C" result __wrap_##name parameters {                          \
    static std::atomic<result(*) parameters> slot{nullptr};             \
    return Resolved(slot, #name) arguments;                             \
  }

DROV_DEFER_LIBM(acos, double, (double x), (x))
DROV_DEFER_LIBM(acosh, double, (double x), (x))
DROV_DEFER_LIBM(asin, double, (double x), (x))
DROV_DEFER_LIBM(asinh, double, (double x), (x))
DROV_DEFER_LIBM(atan, double, (double x), (x))
DROV_DEFER_LIBM(atan2, double, (double y, double x), (y, x))
DROV_DEFER_LIBM(atanh, double, (double x), (x))
DROV_DEFER_LIBM(cos, double, (double x), (x))
DROV_DEFER_LIBM(cosh, double, (double x), (x))
DROV_DEFER_LIBM(exp, double, (double x), (x))
DROV_DEFER_LIBM(fmod, double, (double x, double y), (x, y))
DROV_DEFER_LIBM(frexp, double, (double x, int* exponent), (x, exponent))
DROV_DEFER_LIBM(ldexp, double, (double x, int exponent), (x, exponent))
DROV_DEFER_LIBM(llround, long long, (double x), (x))
DROV_DEFER_LIBM(log, double, (double x), (x))
DROV_DEFER_LIBM(pow, double, (double x, double y), (x, y))
DROV_DEFER_LIBM(round, double, (double x), (x))
DROV_DEFER_LIBM(sin, double, (double x), (x))
DROV_DEFER_LIBM(sinh, double, (double x), (x))
DROV_DEFER_LIBM(sqrt, double, (double x), (x))
DROV_DEFER_LIBM(tan, double, (double x), (x))
DROV_DEFER_LIBM(tanh, double, (double x), (x))
DROV_DEFER_LIBM(trunc, double, (double x), (x))

#endif  // defined(__GLIBC__)

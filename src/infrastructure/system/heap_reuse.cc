#include "infrastructure/system/heap_reuse.h"

#include <malloc.h>

namespace drov::infrastructure::system {

void KeepFreedHeapForReuse() {
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
}

}  // namespace drov::infrastructure::system

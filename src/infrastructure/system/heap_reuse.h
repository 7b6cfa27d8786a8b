#ifndef DROV_INFRASTRUCTURE_SYSTEM_HEAP_REUSE_H_
#define DROV_INFRASTRUCTURE_SYSTEM_HEAP_REUSE_H_

namespace drov::infrastructure::system {

/// A code index save takes and drops memory by the megabyte (each
/// connection's page cache, SQLite's scratch space for every B-tree page
/// split), and glibc gives it back to the system whenever the free top of the
/// heap passes 128 KiB, only to fault it in again page by page: about a sixth
/// of a large save went there. This keeps freed heap (up to 256 MiB) for the
/// rest of the process, so only a one-shot process whose work is that save may
/// call it, never a long-lived one such as `drov serve`.
void KeepFreedHeapForReuse();

}  // namespace drov::infrastructure::system

#endif  // DROV_INFRASTRUCTURE_SYSTEM_HEAP_REUSE_H_

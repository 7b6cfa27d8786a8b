#include "infrastructure/code_intelligence/tree_sitter_grammar_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

extern "C" const char drov_grammars_begin[];
extern "C" const char drov_grammars_end[];

namespace drov::infrastructure::code_intelligence {
namespace {

struct LoadedLibrary {
  void* handle = nullptr;
  std::string error;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

std::string_view EmbeddedBytes() {
  return {drov_grammars_begin, static_cast<size_t>(drov_grammars_end - drov_grammars_begin)};
}

#if defined(__linux__)
// Where the embedded bytes lie in the executable's own file: the offset of
// the loaded segment that holds them.
std::optional<off_t> EmbeddedFileOffset() {
  struct Search {
    uintptr_t address;
    std::optional<off_t> offset;
  } search{reinterpret_cast<uintptr_t>(drov_grammars_begin), std::nullopt};
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* search = static_cast<Search*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& header = info->dlpi_phdr[i];
          if (header.p_type != PT_LOAD) continue;
          uintptr_t start = info->dlpi_addr + header.p_vaddr;
          size_t size = EmbeddedBytes().size();
          if (search->address >= start && search->address + size <= start + header.p_filesz) {
            search->offset = static_cast<off_t>(header.p_offset + (search->address - start));
            return 1;
          }
        }
        return 0;
      },
      &search);
  return search.offset;
}

// Copies the embedded bytes from the executable's file inside the kernel:
// writing them from memory would first fault every page of the 19 MB into
// this process, which costs more than the copy on a virtual machine.
bool CopyFromExecutable(int fd) {
  std::optional<off_t> offset = EmbeddedFileOffset();
  if (!offset) return false;
  int exe = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (exe < 0) return false;
  size_t left = EmbeddedBytes().size();
  while (left > 0) {
    ssize_t copied = ::sendfile(fd, exe, &*offset, left);
    if (copied < 0 && errno == EINTR) continue;
    if (copied <= 0) break;
    left -= static_cast<size_t>(copied);
  }
  ::close(exe);
  return left == 0;
}

// An anonymous in-memory file, sealed before it is loaded so nothing can
// change the code after it was written.
void* LoadFromMemory(std::string& error) {
  int fd = ::memfd_create("drov-grammars", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    error = std::string("memfd_create failed: ") + std::strerror(errno);
    return nullptr;
  }
  void* handle = nullptr;
  bool copied = CopyFromExecutable(fd);
  if (!copied) {
    // Start again from memory with whatever the kernel copy left behind gone.
    copied = ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, EmbeddedBytes());
  }
  if (!copied) {
    error = std::string("writing the grammar library failed: ") + std::strerror(errno);
  } else {
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) error = ::dlerror();
  }
  ::close(fd);
  return handle;
}
#endif

// Where memory files are not available: a file in a fresh directory only
// this user can enter, removed as soon as it is loaded.
void* LoadFromTemporaryFile(std::string& error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string directory = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/drov-grammars-XXXXXX";
  if (::mkdtemp(directory.data()) == nullptr) {
    error = std::string("mkdtemp failed: ") + std::strerror(errno);
    return nullptr;
  }
  std::string path = directory + "/grammars.so";
  void* handle = nullptr;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = std::string("creating the grammar library failed: ") + std::strerror(errno);
  } else {
    bool written = WriteAll(fd, EmbeddedBytes());
    ::close(fd);
    if (!written) {
      error = std::string("writing the grammar library failed: ") + std::strerror(errno);
    } else {
      handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr) error = ::dlerror();
    }
    ::unlink(path.c_str());
  }
  ::rmdir(directory.c_str());
  return handle;
}

const LoadedLibrary& Library() {
  static const LoadedLibrary library = [] {
    LoadedLibrary loaded;
#if defined(__linux__)
    loaded.handle = LoadFromMemory(loaded.error);
#endif
    if (loaded.handle == nullptr) {
      std::string fallback_error;
      loaded.handle = LoadFromTemporaryFile(fallback_error);
      if (loaded.handle == nullptr) {
        loaded.error += (loaded.error.empty() ? "" : "; ") + fallback_error;
      } else {
        loaded.error.clear();
      }
    }
    return loaded;
  }();
  return library;
}

}  // namespace

void* TreeSitterGrammarLibrary::FindFunction(const std::string& name, std::string* error) {
  const LoadedLibrary& library = Library();
  if (library.handle == nullptr) {
    if (error != nullptr) *error = "The grammar library could not be loaded: " + library.error;
    return nullptr;
  }
  void* function = ::dlsym(library.handle, name.c_str());
  if (function == nullptr && error != nullptr) *error = "The grammar library has no '" + name + "'.";
  return function;
}

}  // namespace drov::infrastructure::code_intelligence

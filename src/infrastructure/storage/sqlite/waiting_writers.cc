#include "infrastructure/storage/sqlite/waiting_writers.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace drov::infrastructure::storage::sqlite {

namespace {

std::string MarkerPath(const std::string& database_path) { return database_path + "-writers"; }

// Whether a connection of any process is announcing a wait on the database.
bool AnyWaiting(const std::string& database_path) {
  const int fd = ::open(MarkerPath(database_path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;  // nobody ever waited
  const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  const bool waiting = !taken && errno == EWOULDBLOCK;
  ::close(fd);
  return waiting;
}

}  // namespace

WaitingWriters::Announcement::Announcement(sqlite3* db) {
  const char* database = sqlite3_db_filename(db, "main");
  if (database == nullptr || *database == '\0') return;
  fd_ = ::open(MarkerPath(database).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ >= 0 && ::flock(fd_, LOCK_SH) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

WaitingWriters::Announcement::~Announcement() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock
}

// A waiter retries every 150 ms, so it is in within that once the holder
// stops; its process's next writes follow within milliseconds, which the
// quiet spell leaves room for.
void WaitingWriters::GiveWay(const std::string& database_path, std::chrono::milliseconds limit) {
  constexpr std::chrono::milliseconds kQuiet{50};
  constexpr std::chrono::milliseconds kLook{5};
  if (!AnyWaiting(database_path)) return;
  const auto start = std::chrono::steady_clock::now();
  auto last_seen = start;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (AnyWaiting(database_path)) {
      last_seen = now;
    } else if (now - last_seen >= kQuiet) {
      return;
    }
    if (now - start >= limit) return;
    std::this_thread::sleep_for(kLook);
  }
}

}  // namespace drov::infrastructure::storage::sqlite

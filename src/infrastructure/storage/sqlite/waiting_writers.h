#ifndef DROV_INFRASTRUCTURE_STORAGE_SQLITE_WAITING_WRITERS_H_
#define DROV_INFRASTRUCTURE_STORAGE_SQLITE_WAITING_WRITERS_H_

#include <chrono>
#include <string>

struct sqlite3;

namespace drov::infrastructure::storage::sqlite {

/// Writers that found a database busy, made visible to the one holding it.
/// SQLite lets a waiting writer in only if its retry falls between two
/// transactions of the holder; a holder that runs transaction after
/// transaction (an index run saving batch after batch) would keep a
/// `drov -c` waiting for all of them. A waiting connection therefore holds
/// a shared lock on the database's "-writers" file, which the holder looks
/// at between its transactions. The lock goes with the process, so a
/// crashed waiter leaves nothing behind.
class WaitingWriters {
 public:
  /// Announces, while it lives, that a statement of `db` waits for a lock
  /// another connection holds. Announces nothing for a database without a
  /// file, or when the marker file cannot be opened.
  class Announcement {
   public:
    explicit Announcement(sqlite3* db);
    ~Announcement();
    Announcement(const Announcement&) = delete;
    Announcement& operator=(const Announcement&) = delete;

   private:
    int fd_ = -1;
  };

  /// Returns once no wait on `database_path` has been announced for a short
  /// while, or after `limit`; at once when none is announced.
  static void GiveWay(const std::string& database_path, std::chrono::milliseconds limit);
};

}  // namespace drov::infrastructure::storage::sqlite

#endif  // DROV_INFRASTRUCTURE_STORAGE_SQLITE_WAITING_WRITERS_H_

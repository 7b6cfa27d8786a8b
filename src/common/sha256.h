#ifndef DROV_COMMON_SHA256_H_
#define DROV_COMMON_SHA256_H_

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace drov::common {

using Sha256Digest = std::array<uint8_t, 32>;

/// Hexadecimal text of bytes, two digits per byte (lower case unless `upper`).
std::string HexEncode(std::string_view bytes, bool upper = false);
std::string HexEncode(const Sha256Digest& digest, bool upper = false);

/// SHA-256 of `bytes`.
Sha256Digest Sha256(std::string_view bytes);

/// SHA-256 of `bytes` as 64 hexadecimal digits (lower case unless `upper`).
std::string Sha256Hex(std::string_view bytes, bool upper = false);

/// SHA-256 of a file's contents as hexadecimal digits, or nullopt when the
/// file cannot be read.
std::optional<std::string> Sha256FileHex(const std::filesystem::path& path, bool upper = false);

/// Incremental SHA-256 for data that arrives in pieces (streams, files).
/// Feed with Update, then call Finish or FinishHex once; the hasher may be
/// reused after Reset.
class Sha256Hasher {
 public:
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  void Update(std::string_view bytes);
  void Update(const void* data, size_t size);
  Sha256Digest Finish();
  std::string FinishHex(bool upper = false);
  /// Starts a new hash, discarding what was fed so far.
  void Reset();

 private:
  struct State;
  State* state_;  // OpenSSL digest context, owned
  bool finished_ = false;
};

}  // namespace drov::common

#endif  // DROV_COMMON_SHA256_H_

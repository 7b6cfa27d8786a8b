#ifndef DROV_INFRASTRUCTURE_COMPRESSION_O200K_VOCABULARY_FORMAT_H_
#define DROV_INFRASTRUCTURE_COMPRESSION_O200K_VOCABULARY_FORMAT_H_

// Layout of the embedded o200k_base vocabulary. The build-time converter
// (cmake/o200k_vocab_gen.cc) writes it and O200kVocabulary reads it in place,
// so both include this header and hash byte strings with the same function.
//
// The blob is, in native byte order (it is built on the machine that compiles
// the executable):
//   O200kBlobHeader
//   uint32_t slots[1 << slot_bits]        open-addressing table, linear probing;
//                                         kO200kEmptySlot or (fingerprint << kO200kRankBits) | rank
//   uint32_t offsets[token_count + 1]     token bytes of rank r are bytes[offsets[r], offsets[r + 1])
//   uint8_t  bytes[bytes_size]            all tokens, in rank order
// Nothing in it needs work at start-up: a lookup hashes the byte string, probes
// the slots and compares the candidate's bytes.

#include <cstddef>
#include <cstdint>

namespace drov::infrastructure::compression {

inline constexpr uint32_t kO200kBlobMagic = 0x6b303032;  // "200k" read little-endian
inline constexpr uint32_t kO200kBlobVersion = 1;
inline constexpr uint32_t kO200kRankBits = 18;  // o200k_base has fewer than 2^18 ranks
inline constexpr uint32_t kO200kRankMask = (1u << kO200kRankBits) - 1;
inline constexpr uint32_t kO200kEmptySlot = 0xffffffffu;

/// The fixed-size start of the blob; every size is in bytes unless named a count.
struct O200kBlobHeader {
  uint32_t magic;
  uint32_t version;
  uint32_t token_count;       // ranks are 0 .. token_count - 1
  uint32_t slot_bits;         // the table has 1 << slot_bits slots
  uint32_t max_token_length;  // no token is longer; longer strings need no lookup
  uint32_t bytes_size;
  uint32_t total_size;  // the whole blob, header included
  uint32_t reserved;
};

/// Hash of a byte string: word-at-a-time multiply-xorshift mixing. Loads are
/// assembled byte by byte so the value does not depend on alignment.
inline uint64_t O200kHashBytes(const uint8_t* p, size_t n) {
  constexpr uint64_t kMul1 = 0xbf58476d1ce4e5b9ull;
  constexpr uint64_t kMul2 = 0x94d049bb133111ebull;
  uint64_t h = 0x9e3779b97f4a7c15ull ^ (static_cast<uint64_t>(n) * kMul2);
  auto load = [](const uint8_t* q, size_t len) {
    uint64_t w = 0;
    for (size_t i = 0; i < len; ++i) w |= static_cast<uint64_t>(q[i]) << (8 * i);
    return w;
  };
  while (n >= 8) {
    h = (h ^ load(p, 8)) * kMul1;
    h ^= h >> 31;
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    h = (h ^ load(p, n)) * kMul1;
    h ^= h >> 31;
  }
  h *= kMul2;
  h ^= h >> 29;
  return h;
}

/// The home slot of a hash (its top bits) and the fingerprint kept beside the
/// rank (its low bits), which skips most byte comparisons of a probe.
inline uint32_t O200kHomeSlot(uint64_t hash, uint32_t slot_bits) {
  return static_cast<uint32_t>(hash >> (64 - slot_bits));
}
inline uint32_t O200kFingerprint(uint64_t hash) {
  return static_cast<uint32_t>(hash) >> kO200kRankBits;
}

}  // namespace drov::infrastructure::compression

#endif  // DROV_INFRASTRUCTURE_COMPRESSION_O200K_VOCABULARY_FORMAT_H_

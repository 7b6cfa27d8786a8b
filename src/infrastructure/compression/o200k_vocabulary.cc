#include "infrastructure/compression/o200k_vocabulary.h"

#include <string>

// Bounds of the blob that cmake/Generated.cmake embeds with .incbin.
extern "C" const uint8_t drov_o200k_vocab_begin[];
extern "C" const uint8_t drov_o200k_vocab_end[];

namespace drov::infrastructure::compression {

namespace {

common::Result<O200kVocabulary> Invalid(const std::string& why) {
  return common::Result<O200kVocabulary>::Fail(
      common::Error("tokens.vocabulary_invalid", "The o200k_base vocabulary is unusable: " + why));
}

}  // namespace

common::Result<O200kVocabulary> O200kVocabulary::FromBlob(std::span<const uint8_t> blob) {
  O200kBlobHeader header;
  if (blob.size() < sizeof(header)) return Invalid("too short");
  if (reinterpret_cast<uintptr_t>(blob.data()) % alignof(uint32_t) != 0) {
    return Invalid("misaligned");
  }
  std::memcpy(&header, blob.data(), sizeof(header));
  if (header.magic != kO200kBlobMagic || header.version != kO200kBlobVersion) {
    return Invalid("unknown format");
  }
  if (header.slot_bits == 0 || header.slot_bits > 28 || header.token_count == 0 ||
      header.token_count > kO200kRankMask || header.max_token_length == 0) {
    return Invalid("bad header");
  }
  const uint64_t slot_count = uint64_t{1} << header.slot_bits;
  if (slot_count <= header.token_count) return Invalid("bad header");
  const uint64_t expected = sizeof(header) + slot_count * 4 +
                            (uint64_t{header.token_count} + 1) * 4 + header.bytes_size;
  if (header.total_size != expected || blob.size() < expected) return Invalid("truncated");

  O200kVocabulary v;
  v.slots_ = reinterpret_cast<const uint32_t*>(blob.data() + sizeof(header));
  v.offsets_ = v.slots_ + slot_count;
  v.token_bytes_ = reinterpret_cast<const uint8_t*>(v.offsets_ + header.token_count + 1);
  if (v.offsets_[0] != 0 || v.offsets_[header.token_count] != header.bytes_size) {
    return Invalid("inconsistent offsets");
  }
  v.slot_bits_ = header.slot_bits;
  v.slot_mask_ = static_cast<uint32_t>(slot_count - 1);
  v.token_count_ = header.token_count;
  v.max_token_length_ = header.max_token_length;
  return common::Result<O200kVocabulary>::Ok(v);
}

common::Result<O200kVocabulary> O200kVocabulary::Embedded() {
  return FromBlob(std::span<const uint8_t>(
      drov_o200k_vocab_begin, static_cast<size_t>(drov_o200k_vocab_end - drov_o200k_vocab_begin)));
}

}  // namespace drov::infrastructure::compression

// The low-level SHA256_* functions are deprecated in OpenSSL 3 in favour of
// EVP, but the first EVP digest of a process costs 1-2 ms of provider set-up
// (measured), paid on every drov start that hashes anything; the low-level
// functions run the same code with no set-up.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "common/sha256.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include <openssl/sha.h>

namespace drov::common {

struct Sha256Hasher::State {
  SHA256_CTX ctx;
};

std::string HexEncode(std::string_view bytes, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
  }
  return out;
}

std::string HexEncode(const Sha256Digest& digest, bool upper) {
  return HexEncode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()), upper);
}

Sha256Hasher::Sha256Hasher() : state_(new State) {
  SHA256_Init(&state_->ctx);
}

Sha256Hasher::~Sha256Hasher() { delete state_; }

void Sha256Hasher::Update(const void* data, size_t size) {
  if (finished_) throw std::logic_error("Sha256Hasher used after Finish without Reset.");
  SHA256_Update(&state_->ctx, data, size);
}

void Sha256Hasher::Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }

Sha256Digest Sha256Hasher::Finish() {
  if (finished_) throw std::logic_error("Sha256Hasher finished twice without Reset.");
  Sha256Digest digest{};
  SHA256_Final(digest.data(), &state_->ctx);
  finished_ = true;
  return digest;
}

std::string Sha256Hasher::FinishHex(bool upper) { return HexEncode(Finish(), upper); }

void Sha256Hasher::Reset() {
  SHA256_Init(&state_->ctx);
  finished_ = false;
}

Sha256Digest Sha256(std::string_view bytes) {
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  SHA256_Update(&ctx, bytes.data(), bytes.size());
  Sha256Digest digest{};
  SHA256_Final(digest.data(), &ctx);
  return digest;
}

std::string Sha256Hex(std::string_view bytes, bool upper) { return HexEncode(Sha256(bytes), upper); }

std::optional<std::string> Sha256FileHex(const std::filesystem::path& path, bool upper) {
  // stdio rather than ifstream: a read error (a directory, an I/O fault)
  // must not pass for the end of the file.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::nullopt;
  Sha256Hasher hasher;
  std::vector<char> buffer(1 << 16);
  while (true) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
    if (n > 0) hasher.Update(buffer.data(), n);
    if (n < buffer.size()) break;
  }
  if (std::ferror(file.get())) return std::nullopt;
  return hasher.FinishHex(upper);
}

}  // namespace drov::common

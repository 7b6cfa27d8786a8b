// Build-time converter: reads the o200k_base ranks module of the pinned
// js-tiktoken package and writes the vocabulary blob that the executable
// embeds (layout in src/infrastructure/compression/o200k_vocabulary_format.h).
//
// Usage: o200k_vocab_gen <o200k_base.js> <output.bin>
//
// It refuses input whose pre-tokenisation pattern differs from the one the
// hand-written splitter implements, and checks what the counter relies on:
// ranks 0..n-1 without gaps or duplicates and every single byte a token.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "infrastructure/compression/o200k_vocabulary_format.h"

namespace {

namespace fmt = drov::infrastructure::compression;

// The splitter in o200k_pre_tokenizer.cc is written for exactly this pattern.
constexpr const char* kExpectedPattern =
    R"([^\r\n\p{L}\p{N}]?[\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]*[\p{Ll}\p{Lm}\p{Lo}\p{M}]+('s|'S|'t|'T|'re|'rE|'Re|'RE|'ve|'vE|'Ve|'VE|'m|'M|'ll|'lL|'Ll|'LL|'d|'D)?|[^\r\n\p{L}\p{N}]?[\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]+[\p{Ll}\p{Lm}\p{Lo}\p{M}]*('s|'S|'t|'T|'re|'rE|'Re|'RE|'ve|'vE|'Ve|'VE|'m|'M|'ll|'lL|'Ll|'LL|'d|'D)?|\p{N}{1,3}| ?[^\s\p{L}\p{N}]+[\r\n/]*|\s*[\r\n]+|\s+(?!\S)|\s+)";

// Load factor about 0.76 for 200k tokens. A short run's lookups land on
// random pages of the table, each a page fault the first time; a table half
// the size of one at 0.38 costs half as many, and the longer probes stay
// within a cache line or two (counting measured faster, not slower).
constexpr uint32_t kSlotBits = 18;

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The module is `export default {...};` or `module.exports = {...};`.
nlohmann::json ParseModule(const std::string& text) {
  const size_t open = text.find('{');
  const size_t close = text.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    throw std::runtime_error("no object literal in the ranks module");
  }
  return nlohmann::json::parse(text.substr(open, close - open + 1));
}

std::string DecodeBase64(const std::string& s) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    if (c == '=') break;
    const int v = value(c);
    if (v < 0) throw std::runtime_error("bad base64 token: " + s);
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  return out;
}

// bpe_ranks holds lines "<marker> <first rank> <token> <token> ...", each token
// base64 and ranked one above the previous.
std::vector<std::string> TokensByRank(const std::string& bpe_ranks) {
  std::vector<std::string> tokens;
  std::istringstream lines(bpe_ranks);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string marker, first;
    words >> marker >> first;
    const size_t rank = std::stoul(first);
    if (rank != tokens.size()) throw std::runtime_error("ranks are not contiguous at " + first);
    std::string word;
    while (words >> word) tokens.push_back(DecodeBase64(word));
  }
  return tokens;
}

std::vector<uint8_t> BuildBlob(const std::vector<std::string>& tokens) {
  if (tokens.size() >= (1u << fmt::kO200kRankBits)) throw std::runtime_error("too many ranks");
  std::unordered_set<std::string> seen;
  size_t bytes_size = 0;
  size_t max_length = 0;
  for (const std::string& t : tokens) {
    if (t.empty()) throw std::runtime_error("empty token");
    if (!seen.insert(t).second) throw std::runtime_error("duplicate token");
    bytes_size += t.size();
    max_length = std::max(max_length, t.size());
  }
  for (int b = 0; b < 256; ++b) {
    if (!seen.count(std::string(1, static_cast<char>(b)))) {
      throw std::runtime_error("byte " + std::to_string(b) + " is not a token");
    }
  }

  const size_t slot_count = size_t{1} << kSlotBits;
  std::vector<uint32_t> slots(slot_count, fmt::kO200kEmptySlot);
  for (uint32_t rank = 0; rank < tokens.size(); ++rank) {
    const std::string& t = tokens[rank];
    const uint64_t h = fmt::O200kHashBytes(reinterpret_cast<const uint8_t*>(t.data()), t.size());
    size_t i = fmt::O200kHomeSlot(h, kSlotBits);
    while (slots[i] != fmt::kO200kEmptySlot) i = (i + 1) & (slot_count - 1);
    slots[i] = (fmt::O200kFingerprint(h) << fmt::kO200kRankBits) | rank;
  }

  fmt::O200kBlobHeader header{};
  header.magic = fmt::kO200kBlobMagic;
  header.version = fmt::kO200kBlobVersion;
  header.token_count = static_cast<uint32_t>(tokens.size());
  header.slot_bits = kSlotBits;
  header.max_token_length = static_cast<uint32_t>(max_length);
  header.bytes_size = static_cast<uint32_t>(bytes_size);
  header.total_size = static_cast<uint32_t>(sizeof(header) + slot_count * 4 +
                                            (tokens.size() + 1) * 4 + bytes_size);

  std::vector<uint8_t> blob(header.total_size);
  uint8_t* out = blob.data();
  auto put = [&out](const void* p, size_t n) {
    std::memcpy(out, p, n);
    out += n;
  };
  put(&header, sizeof(header));
  put(slots.data(), slots.size() * 4);
  uint32_t offset = 0;
  for (const std::string& t : tokens) {
    put(&offset, 4);
    offset += static_cast<uint32_t>(t.size());
  }
  put(&offset, 4);
  for (const std::string& t : tokens) put(t.data(), t.size());
  return blob;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <o200k_base.js> <output.bin>\n", argv[0]);
    return 2;
  }
  try {
    const nlohmann::json module = ParseModule(ReadFile(argv[1]));
    if (module.at("pat_str").get<std::string>() != kExpectedPattern) {
      throw std::runtime_error(
          "the pre-tokenisation pattern changed; the splitter must be updated first");
    }
    const std::vector<uint8_t> blob =
        BuildBlob(TokensByRank(module.at("bpe_ranks").get<std::string>()));
    const std::string tmp = std::string(argv[2]) + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
      if (!out) throw std::runtime_error("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0) throw std::runtime_error("cannot write " + std::string(argv[2]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "o200k_vocab_gen: %s\n", e.what());
    return 1;
  }
  return 0;
}

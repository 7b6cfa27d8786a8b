#include "common/guid.h"

#include <stdexcept>

#include "common/random_bytes.h"
#include "common/text.h"

namespace drov::common {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses 32 hex digits ("N" form) or, when `hyphenated`, 32 hex digits with
// hyphens exactly where the "D" form has them.
std::optional<Guid> ParseHex(std::string_view text, bool hyphenated) {
  const size_t expected = hyphenated ? 36 : 32;
  if (text.size() != expected) return std::nullopt;
  std::array<uint8_t, 16> bytes{};
  size_t nibble = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int v = HexValue(text[i]);
    if (v < 0) return std::nullopt;
    bytes[nibble / 2] = static_cast<uint8_t>((bytes[nibble / 2] << 4) | v);
    ++nibble;
  }
  return Guid(bytes);
}

}  // namespace

Guid Guid::NewGuid() {
  std::array<uint8_t, 16> bytes{};
  FillRandomBytes(bytes.data(), bytes.size());
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return Guid(bytes);
}

std::optional<Guid> Guid::TryParse(std::string_view text) {
  text = Trim(text);
  if (text.size() == 32) return ParseHex(text, false);
  if (text.size() == 36) return ParseHex(text, true);
  if (text.size() == 38) {
    const char open = text.front();
    const char close = text.back();
    if ((open == '{' && close == '}') || (open == '(' && close == ')')) {
      return ParseHex(text.substr(1, 36), true);
    }
  }
  return std::nullopt;
}

Guid Guid::Parse(std::string_view text) {
  std::optional<Guid> g = TryParse(text);
  if (!g) throw std::invalid_argument("Unrecognized Guid format.");
  return *g;
}

std::string Guid::ToStringN() const {
  std::string out;
  out.reserve(32);
  for (uint8_t b : bytes_) {
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 0x0F]);
  }
  return out;
}

std::string Guid::ToStringD() const {
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < bytes_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHexDigits[bytes_[i] >> 4]);
    out.push_back(kHexDigits[bytes_[i] & 0x0F]);
  }
  return out;
}

}  // namespace drov::common

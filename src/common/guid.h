#ifndef DROV_COMMON_GUID_H_
#define DROV_COMMON_GUID_H_

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace drov::common {

/// A 128-bit identifier (value type). The bytes are kept in the order of the
/// hexadecimal digits of the text form, so text round-trips exactly and
/// ordering matches the order of the text ("D" form, case-insensitive).
class Guid {
 public:
  /// The all-zero value.
  constexpr Guid() = default;
  constexpr explicit Guid(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}

  /// A random version-4 value from the operating system's secure random
  /// source.
  static Guid NewGuid();
  static constexpr Guid Empty() { return Guid(); }

  /// Parses the forms "D" (8-4-4-4-12 hex digits with hyphens), "N" (32 hex
  /// digits), "B" ({D}) and "P" ((D)), case-insensitive, with surrounding
  /// white space ignored.
  static std::optional<Guid> TryParse(std::string_view text);
  /// As TryParse; throws std::invalid_argument when the text is no GUID.
  static Guid Parse(std::string_view text);

  bool IsEmpty() const { return *this == Guid(); }

  /// "0f8fad5b-d9cb-469f-a165-70867728950e" (lower case).
  std::string ToStringD() const;
  /// "0f8fad5bd9cb469fa16570867728950e" (lower case).
  std::string ToStringN() const;
  /// The original platform's ToString() form: same as ToStringD().
  std::string ToString() const { return ToStringD(); }

  const std::array<uint8_t, 16>& bytes() const { return bytes_; }

  friend bool operator==(const Guid&, const Guid&) = default;
  friend auto operator<=>(const Guid&, const Guid&) = default;

 private:
  std::array<uint8_t, 16> bytes_{};
};

}  // namespace drov::common

template <>
struct std::hash<drov::common::Guid> {
  size_t operator()(const drov::common::Guid& g) const noexcept {
    // The bytes are random (or all zero); folding the halves is enough.
    uint64_t lo = 0;
    uint64_t hi = 0;
    for (int i = 0; i < 8; ++i) {
      lo = (lo << 8) | g.bytes()[i];
      hi = (hi << 8) | g.bytes()[i + 8];
    }
    return static_cast<size_t>(lo ^ (hi * 0x9E3779B97F4A7C15ULL));
  }
};

#endif  // DROV_COMMON_GUID_H_

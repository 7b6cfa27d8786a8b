#include "application/services/code_stable_id.h"

#include <algorithm>
#include <charconv>

#include "common/number_format.h"
#include "common/sha256.h"

namespace drov::application::services {
namespace {

constexpr size_t kHashDigits = 16;

// The id is prefix + the first kHashDigits hex digits of the digest, written
// straight into the one string returned: a file gives hundreds of thousands
// of ids, and a temporary per step was a good part of their cost.
std::string PrefixedHash(std::string_view prefix, std::string_view joined) {
  static constexpr char kDigits[] = "0123456789abcdef";
  common::Sha256Digest digest = common::Sha256(joined);
  std::string id(prefix.size() + kHashDigits, '\0');
  std::copy(prefix.begin(), prefix.end(), id.begin());
  char* out = id.data() + prefix.size();
  for (size_t i = 0; i < kHashDigits / 2; ++i) {
    *out++ = kDigits[digest[i] >> 4];
    *out++ = kDigits[digest[i] & 0x0F];
  }
  return id;
}

// Joins first|second|third|number into a buffer reused by the thread, with
// backslashes of `first` turned into slashes when it is a path.
std::string_view Join(std::string_view first, bool first_is_path, std::string_view second,
                      std::string_view third, int32_t number) {
  thread_local std::string joined;
  joined.clear();
  joined.append(first);
  if (first_is_path && first.find('\\') != std::string_view::npos) {
    std::replace(joined.begin(), joined.end(), '\\', '/');
  }
  joined.append("|").append(second).append("|").append(third).append("|");
  char digits[16];
  std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
  joined.append(digits, end.ptr);
  return joined;
}

}  // namespace

std::string CodeStableId::ForSymbol(std::string_view relative_path, std::string_view kind,
                                    std::string_view name, int32_t start_offset) {
  return PrefixedHash("sym_", Join(relative_path, true, kind, name, start_offset));
}

std::string CodeStableId::ForReference(std::string_view relative_path, std::string_view kind,
                                       std::string_view target, int32_t start_offset) {
  return PrefixedHash("ref_", Join(relative_path, true, kind, target, start_offset));
}

std::string CodeStableId::ForEdge(std::string_view source_id, std::string_view target_id,
                                  std::string_view kind, int32_t start_offset) {
  return PrefixedHash("edge_", Join(source_id, false, target_id, kind, start_offset));
}

std::string CodeStableId::ForDiagnostic(std::string_view relative_path, std::string_view code,
                                        int32_t ordinal) {
  std::string joined(relative_path);
  std::replace(joined.begin(), joined.end(), '\\', '/');
  joined.append("|").append(code).append("|");
  joined += common::FormatInt(ordinal);
  return "diag_" + Hash(joined);
}

std::string CodeStableId::Hash(std::string_view text) { return PrefixedHash({}, text); }

}  // namespace drov::application::services

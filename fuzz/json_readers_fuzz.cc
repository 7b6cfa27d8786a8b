// Both JSON readers on one input: neither may crash, hang or read past the
// text, and a document the editing reader accepts must read back the same
// after it is written, compact or indented, as the files Drov edits are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json_node.h"
#include "common/json_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    (void)drov::common::ParseJsonStrict(text);
  } catch (const drov::common::JsonParseError&) {
  }
  auto parsed = drov::common::ParseStrictJson(text);
  if (!parsed.IsOk()) return 0;
  for (const auto& style : {drov::common::JsonStyle::Compact(), drov::common::JsonStyle::Indented()}) {
    const std::string written = drov::common::ToJson(parsed.Value(), style);
    auto again = drov::common::ParseStrictJson(written);
    if (!again.IsOk() || (!parsed.Value().is_null() && !drov::common::JsonNodesEqual(parsed.Value(), again.Value()))) {
      std::abort();
    }
  }
  return 0;
}

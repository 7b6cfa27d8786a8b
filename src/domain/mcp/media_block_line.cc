#include "domain/mcp/media_block_line.h"

namespace drov::domain::mcp {

std::size_t Base64DecodedSize(std::string_view base64_data) {
  std::size_t digits = 0;
  for (char c : base64_data) {
    if (c != '=' && c != ' ' && c != '\n' && c != '\r' && c != '\t') ++digits;
  }
  return digits * 3 / 4;
}

std::string MediaBlockLine(std::string_view type, std::string_view mime_type, std::string_view base64_data) {
  std::string line = "[";
  line.append(type);
  line.append(": ");
  if (!mime_type.empty()) {
    line.append(mime_type);
    line.append(", ");
  }
  line.append(std::to_string(Base64DecodedSize(base64_data)));
  line.append(" bytes]");
  return line;
}

}  // namespace drov::domain::mcp

#ifndef DROV_DOMAIN_MCP_MEDIA_BLOCK_LINE_H_
#define DROV_DOMAIN_MCP_MEDIA_BLOCK_LINE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace drov::domain::mcp {

/// The line that stands for an image or audio block in a tool's text answer,
/// so that a reader of the text knows the block is there: "[image:
/// image/png, 1234 bytes]" ("[audio: 800 bytes]" without a MIME type). The
/// size is that of the bytes the Base64 `data` holds.
std::string MediaBlockLine(std::string_view type, std::string_view mime_type, std::string_view base64_data);

/// How many bytes Base64 text of this form decodes to (padding and white
/// space do not count).
std::size_t Base64DecodedSize(std::string_view base64_data);

}  // namespace drov::domain::mcp

#endif  // DROV_DOMAIN_MCP_MEDIA_BLOCK_LINE_H_

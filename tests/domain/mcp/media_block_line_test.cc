#include "domain/mcp/media_block_line.h"

#include <gtest/gtest.h>

namespace drov::domain::mcp {
namespace {

TEST(MediaBlockLineTest, NamesTheBlockAndTheSizeOfItsBytes) {
  struct Case {
    const char* type;
    const char* mime_type;
    const char* data;
    const char* line;
  };
  const Case cases[] = {
      {"image", "image/png", "AAAA", "[image: image/png, 3 bytes]"},
      {"image", "image/png", "AAAAAA==", "[image: image/png, 4 bytes]"},
      {"audio", "audio/wav", "AAAAAAA=", "[audio: audio/wav, 5 bytes]"},
      {"audio", "", "AA==", "[audio: 1 bytes]"},
      {"image", "image/gif", "AAAA\nAAAA\r\n", "[image: image/gif, 6 bytes]"},  // line breaks are no data
      {"image", "image/png", "", "[image: image/png, 0 bytes]"},
  };
  for (const Case& c : cases) EXPECT_EQ(MediaBlockLine(c.type, c.mime_type, c.data), c.line);
}

}  // namespace
}  // namespace drov::domain::mcp

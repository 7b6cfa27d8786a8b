#include "common/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace drov::common {
namespace {

constexpr char kEmpty[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr char kMillionA[] = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";

TEST(Sha256Test, KnownDigests) {
  EXPECT_EQ(Sha256Hex(""), kEmpty);
  EXPECT_EQ(Sha256Hex("abc"), kAbc);
  EXPECT_EQ(Sha256Hex("abc", /*upper=*/true),
            "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')), kMillionA);
  // Bytes are hashed as they are, NUL and invalid UTF-8 included.
  EXPECT_NE(Sha256Hex(std::string("a\0b", 3)), Sha256Hex("ab"));
  EXPECT_EQ(HexEncode(std::string("\x00\xff\x10", 3)), "00ff10");
}

TEST(Sha256Test, StreamingMatchesOneShot) {
  Sha256Hasher hasher;
  const std::string chunk(1000, 'a');
  for (int i = 0; i < 1000; ++i) hasher.Update(chunk);
  EXPECT_EQ(hasher.FinishHex(), kMillionA);
  EXPECT_THROW(hasher.Update("x"), std::logic_error);

  hasher.Reset();
  hasher.Update("a");
  hasher.Update("");
  hasher.Update("bc");
  EXPECT_EQ(HexEncode(hasher.Finish()), kAbc);
}

TEST(Sha256Test, HashesFiles) {
  drov::testing::TempDir dir;
  // Larger than the read buffer, so the file is hashed in several pieces.
  EXPECT_EQ(Sha256FileHex(dir.Write("big.bin", std::string(1000000, 'a'))), kMillionA);
  EXPECT_EQ(Sha256FileHex(dir.Write("empty.bin", ""), /*upper=*/true),
            "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
  EXPECT_EQ(Sha256FileHex(dir.path() / "missing"), std::nullopt);
  EXPECT_EQ(Sha256FileHex(dir.path()), std::nullopt);  // a directory is no file
}

}  // namespace
}  // namespace drov::common

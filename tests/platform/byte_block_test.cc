// The mask of a block test's result, bit i for byte i: for every result a
// block test can give (0xff or 0 in each byte), the plain arithmetic of
// processors without SSE2 and the mask the build uses must both give it.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/byte_block.h"

namespace {

// The block test result with 0xff in byte i for each bit i of mask.
byte_block result_of(unsigned mask) {
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = (mask >> i) & 1 ? 0xff : 0;
  return load_block(bytes);
}

// A byte gathered into the wrong bit, a half shifted wrongly or a byte
// lost shows as the first mask that comes out otherwise.
TEST(ByteBlock, EveryResultGivesItsMaskWithAndWithoutVectorInstructions) {
  for (unsigned mask = 0; mask <= 0xffff; ++mask) {
    const byte_block hits = result_of(mask);
    ASSERT_EQ(portable_mask_of(hits), mask) << "without SSE2";
    ASSERT_EQ(mask_of(hits), mask) << "in this build";
  }
}

}  // namespace

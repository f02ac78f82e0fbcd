#include "platform/byte_buffer.h"

#include <gtest/gtest.h>

namespace zop {
namespace {

TEST(ByteBuffer, KeepsItsBytesWhileGrowingFromTheHeapIntoAMapping) {
  constexpr uint32_t WORDS = 5 * MIB;
  ByteBuffer buffer;
  for (uint32_t i = 0; i < WORDS; ++i) buffer.append_be(i);
  EXPECT_FALSE(buffer.try_reserve(SIZE_MAX));
  EXPECT_FALSE(buffer.try_reserve(size_t{1} << 55));
  for (uint32_t i = 0; i < WORDS; i += 1001) ASSERT_EQ(load_be<uint32_t>(&buffer[4 * i]), i);
}

}  // namespace
}  // namespace zop

/*
 * Checks that a buffer keeps its content as it grows and that short copies stay within their
 * bounds.
 */
#include "platform/byte_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace zop {
namespace {

TEST(ByteBuffer, KeepsItsBytesWhileGrowingFromTheHeapIntoAMapping) {
  constexpr uint32_t WORDS = 5 * MIB;
  ByteBuffer buffer;
  for (uint32_t i = 0; i < WORDS; ++i) buffer.append_be(i);
  // Reservations that cannot be met must return false and leave the 20 MiB written so far intact,
  // as the loop below samples.
  EXPECT_FALSE(buffer.try_reserve(SIZE_MAX));
  EXPECT_FALSE(buffer.try_reserve(size_t{1} << 55));
  for (uint32_t i = 0; i < WORDS; i += 1001) ASSERT_EQ(load_be<uint32_t>(&buffer[4 * i]), i);
}

TEST(Bytes, ShortCopiesWriteEachByteOfTheirTextAndNoOther) {
  std::array<uint8_t, 48> text{};
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>('a' + i % 26);
  for (size_t size = 0; size <= 40; ++size) {
    std::array<uint8_t, 50> to{};
    to.fill('#');
    // Starting at index 1 leaves a guard byte in front and, for the longest copy of 40, nine
    // behind.
    copy_short_bytes(to.data() + 1, Bytes(text.data(), size));
    EXPECT_EQ(to[0], '#') << size;
    EXPECT_TRUE(std::equal(text.begin(), text.begin() + static_cast<ptrdiff_t>(size), to.begin() + 1)) << size;
    EXPECT_TRUE(std::all_of(to.begin() + 1 + static_cast<ptrdiff_t>(size), to.end(), [](uint8_t b) {
      return b == '#';
    })) << size;
  }
}

}  // namespace
}  // namespace zop

/*
 * A key cache must return the right text for each key it is asked for, whether or not it can share
 * storage.
 */
#include "vemk/value/tree_builder.h"

#include <gtest/gtest.h>

#include <string>

namespace zop {
namespace {

TEST(KeyCache, SharesEqualKeysAndTellsApartKeysThatDifferInAnyByte) {
  KeyCache keys;
  for (size_t size = 1; size <= 70; ++size) {
    const std::string key(size, 'k');
    const String first = keys.get(key);
    // Sharing is expected up to 64 bytes; longer keys need only be equal.
    EXPECT_TRUE(keys.get(key).shares_bytes_with(first) || size > 64) << size;
    for (size_t position = 0; position < size; ++position) {
      std::string other = key;
      other[position] = 'x';
      // The altered key is asked for first, so that it may not be taken for the original
      // afterwards.
      EXPECT_EQ(keys.get(other), other) << size << " " << position;
      EXPECT_EQ(keys.get(key), key) << size << " " << position;
    }
  }
}

}  // namespace
}  // namespace zop

// What the input feed relies on of a reader that takes the first value of the bytes that have arrived so far.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "support/value_text.h"
#include "vemk/bjdata/reader.h"

namespace zop {

/// A read of the first bytes of `whole` that succeeds gives what a read of all of them gives, and one that fails for
/// a reason that is not cut short fails in the same words. Each part is a copy, so that a sanitizer sees any read past
/// its end.
void expect_prefixes_agree(Bytes whole, const auto& read) {
  const Result<LeadingValue> all = read(whole);
  const std::string all_text = all ? value_text(all->value, Detail::Everything) : all.error().text();
  for (size_t size = 0; size < whole.size(); ++size) {
    const std::vector<uint8_t> prefix(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size));
    const Result<LeadingValue> part = read(Bytes(prefix));
    if (part) {
      EXPECT_TRUE(all && all->used == part->used) << "cut to " << size;
      EXPECT_EQ(value_text(part->value, Detail::Everything), all_text) << "cut to " << size;
    } else if (!part.error().is_cut_short()) {
      EXPECT_EQ(part.error().text(), all_text) << "cut to " << size;
    }
  }
}

}  // namespace zop

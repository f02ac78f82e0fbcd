/*
 * Allocates and grows the blocks that hold a header and its items in one piece, with sums that
 * saturate so that an impossible size ends in `std::bad_alloc` rather than a small block.
 */
#include "vemk/value/payload.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/arithmetic.h"

namespace zop {

void* allocate_block(BlockLayout layout, size_t count, Block* old) {
  const size_t bytes = saturating_add(saturating_mul(count, layout.item_bytes), layout.header_bytes);
  if (bytes > PTRDIFF_MAX) throw std::bad_alloc();
  // A failed `realloc` leaves the old block intact, so the caller still owns it.
  void* memory = old ? std::realloc(static_cast<void*>(old), bytes) : std::malloc(bytes);
  if (!memory) throw std::bad_alloc();
  return memory;
}

Block* grow_block(Block* block, BlockLayout layout, size_t extra, size_t front_gap) {
  constexpr size_t MIN_GROWTH = 3;
  // With 5 items and 1 extra, the room is 5 and the count 10; doubling keeps repeated growth
  // linear.
  const size_t room = std::max({extra, block->size, MIN_GROWTH});
  const size_t count = saturating_add(saturating_add(front_gap, block->size), room);
  block = static_cast<Block*>(allocate_block(layout, count, block));
  block->spare = saturating_cast<uint32_t>(room);
  return block;
}

}  // namespace zop

// What the shared payloads of values have in common: an intrusive count and, for strings, arrays and objects, a
// header that is followed by the items in the same allocation.
#pragma once

#include <sys/single_threaded.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/fatal.h"

namespace zop {

/// An atomic reference count, which uses plain instructions until the process starts its first thread.
struct Counted {
  uint32_t references = 1;

  void retain() {
    const uint32_t before =
        __libc_single_threaded ? references++ : std::atomic_ref(references).fetch_add(1, std::memory_order_relaxed);
    if (before == UINT32_MAX) [[unlikely]]
      fatal("too many references to one value");
  }

  bool is_unique() { return std::atomic_ref(references).load(std::memory_order_acquire) == 1; }

  /// Gives up one reference. True when it was the last, which obliges the caller to free the payload.
  [[nodiscard]] bool release() {
    if (__libc_single_threaded) return --references == 0;
    return is_unique() || std::atomic_ref(references).fetch_sub(1, std::memory_order_acq_rel) == 1;
  }
};

/// The header of a run of items. Values hold no pointers to themselves, so a block can be moved as bytes.
struct Block : Counted {
  /// Only the blocks of objects leave room before their items.
  static constexpr size_t front_gap = 0;

  uint32_t spare = 0;  ///< room for further items
  size_t size = 0;
};

struct BlockLayout {
  size_t header_bytes;
  size_t item_bytes;
};

/// Memory for a header and `count` items, or `std::bad_alloc`. With `old`, the contents move there.
void* allocate_block(BlockLayout layout, size_t count, Block* old = nullptr);

/// Moves a block that has one owner to where `extra` more items fit, after `front_gap` unused places and the items.
/// Repeated growth takes linear time.
Block* grow_block(Block* block, BlockLayout layout, size_t extra, size_t front_gap);

}  // namespace zop

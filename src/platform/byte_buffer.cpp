/*
 * Keeps storage on the heap below `LARGE_BUFFER_BYTES` and in page mappings from there on. No flag
 * records which: `capacity_` alone decides how memory is resized and released, so it must match
 * the block in `data_`. Growth runs through `try_reserve`, and `reserve` turns its refusal into
 * `std::bad_alloc`.
 */
#include "platform/byte_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/arithmetic.h"
#include "platform/pages.h"

namespace zop {
namespace {

constexpr size_t MIN_GROWN_CAPACITY = 64;
// Leaves headroom so that doubling a capacity or rounding it up cannot overflow.
constexpr size_t MAX_CAPACITY = size_t{1} << 56;

bool is_mapped(size_t capacity) { return capacity >= LARGE_BUFFER_BYTES; }

}  // namespace

ByteBuffer::~ByteBuffer() { release(); }

void ByteBuffer::release() {
  if (is_mapped(capacity_)) {
    unmap_pages(data_, capacity_);
  } else {
    std::free(data_);
  }
}

std::optional<ByteBuffer> ByteBuffer::try_zeroed(size_t size) {
  ByteBuffer buffer;
  if (!buffer.try_reserve(size)) return std::nullopt;
  if (is_mapped(size)) {
    // Fresh anonymous pages already read as zero, so counting them is enough.
    buffer.commit(size);
  } else {
    buffer.append(size, 0);
  }
  return buffer;
}

ByteBuffer ByteBuffer::zeroed(size_t size) {
  std::optional<ByteBuffer> buffer = try_zeroed(size);
  if (!buffer) throw std::bad_alloc();
  return std::move(*buffer);
}

bool ByteBuffer::try_reserve(size_t capacity) {
  if (capacity <= capacity_) return true;
  if (capacity > MAX_CAPACITY) return false;
  if (is_mapped(capacity)) capacity = round_up(capacity, HUGE_PAGE_BYTES);
  // Heap blocks and anonymous mappings resize in place.
  const bool in_place = is_mapped(capacity_) == is_mapped(capacity);
  uint8_t* data = nullptr;
  if (in_place) {
    data = is_mapped(capacity) ? remap_pages(data_, capacity_, capacity)
                               : static_cast<uint8_t*>(std::realloc(data_, capacity));
  } else {
    data = is_mapped(capacity) ? map_pages(capacity) : static_cast<uint8_t*>(std::malloc(capacity));
    if (data) {
      copy_bytes(data, bytes());
      // Needs the old `data_` and `capacity_`, so it comes after the copy and before both are
      // replaced.
      release();
    }
  }
  if (!data) return false;
  data_ = data;
  capacity_ = capacity;
  return true;
}

void ByteBuffer::reserve(size_t capacity) {
  if (!try_reserve(capacity)) throw std::bad_alloc();
}

void ByteBuffer::give_back_spare_pages() {
  if (is_mapped(capacity_)) give_back_pages({data_ + size_, capacity_ - size_});
}

void ByteBuffer::grow(size_t count) {
  const size_t needed = saturating_add(size_, count);
  // A full buffer of 100 bytes that needs one more asks for 200, and settles for 101 if that is
  // refused. A saturated `needed` exceeds `MAX_CAPACITY`, so `reserve` throws.
  if (!try_reserve(std::max({needed, 2 * capacity_, MIN_GROWN_CAPACITY}))) reserve(needed);
}

}  // namespace zop

/*
 * Keeps array bytes in one of three sources: a heap buffer, an anonymous map or a view of an
 * input. Reading works on any of them, while writing first turns a view into a private copy. The
 * allocating functions try a map for large sizes and fall back to the heap, and large fills and
 * copies are split into pieces by `run_on_pieces`.
 */
#include "vemk/value/storage.h"

#include <fmt/core.h>

#include <new>

#include "platform/pages.h"
#include "vemk-codecs/parallel.h"

namespace zop {
namespace {

// Empty both for a small size and for a map that could not be had, so callers treat the two alike.
std::optional<AnonMap> map_if_large(size_t size, std::optional<AnonMap> (*map)(size_t)) {
  return size >= LARGE_BUFFER_BYTES ? map(size) : std::nullopt;
}

}  // namespace

Bytes NdStorage::bytes() const {
  if (const auto* owned = std::get_if<ByteBuffer>(&source_)) return *owned;
  if (const auto* mapped = std::get_if<AnonMap>(&source_)) return mapped->bytes();
  return shared_view()->bytes;
}

MutableBytes NdStorage::mutable_bytes() {
  // The copy is a buffer or a map, so the `std::get` below cannot throw, and the copy's own call
  // of this method goes no deeper.
  if (shared_view()) *this = copy_to_owned_buffer(bytes());
  if (auto* owned = std::get_if<ByteBuffer>(&source_)) return *owned;
  return std::get<AnonMap>(source_).bytes();
}

void NdStorage::append(Bytes more) {
  // Only the first append to a map or view pays for this copy; later ones find the buffer.
  if (!std::holds_alternative<ByteBuffer>(source_)) source_ = ByteBuffer(bytes());
  std::get<ByteBuffer>(source_).append(more);
}

Result<ByteBuffer> alloc_zeroed_checked(size_t size) {
  std::optional<ByteBuffer> buffer = ByteBuffer::try_zeroed(size);
  if (buffer) return std::move(*buffer);
  // Running out of memory ends the run wherever it happens; only a size that no process here could get is an error of
  // what asked for it.
  if (!exceeds_machine_memory(size)) throw std::bad_alloc();
  return out_of_range(fmt::format("an allocation of {} bytes is beyond what this process can get", size));
}

Result<NdStorage> storage_zeroed(size_t size) {
  std::optional<AnonMap> map = map_if_large(size, take_anon_map);
  if (!map) return TRY(alloc_zeroed_checked(size));
  run_on_pieces(size, [&](size_t offset, size_t length) {
    uint8_t* piece = map->bytes().data() + offset;
    // A fresh map already reads as zeros, so one write per page is enough to fault it in. A reused
    // one may hold old bytes and is cleared in full.
    if (map->fresh()) {
      for (size_t page = 0; page < length; page += PAGE_BYTES) piece[page] = 0;
    } else {
      std::memset(piece, 0, length);
    }
  });
  return std::move(*map);
}

Result<NdStorage> storage_zeroed_fresh(size_t size) {
  if (std::optional<AnonMap> map = map_if_large(size, map_anon)) return std::move(*map);
  return TRY(alloc_zeroed_checked(size));
}

NdStorage storage_for_overwrite(size_t size) {
  if (std::optional<AnonMap> map = map_if_large(size, take_anon_map)) return std::move(*map);
  ByteBuffer buffer;
  buffer.reserve(size);
  buffer.commit(size);
  return buffer;
}

NdStorage copy_to_owned_buffer(Bytes bytes) {
  NdStorage storage = storage_for_overwrite(bytes.size());
  uint8_t* copy = storage.mutable_bytes().data();
  run_on_pieces(bytes.size(),
                [&](size_t offset, size_t length) { copy_bytes(copy + offset, bytes.subspan(offset, length)); });
  return storage;
}

NdStorage clone_storage(const NdStorage& storage) {
  // Copying the view shares the input's bytes, which stay unwritten because `mutable_bytes`
  // replaces a view first.
  if (const SharedView* view = storage.shared_view()) return *view;
  return copy_to_owned_buffer(storage.bytes());
}

}  // namespace zop

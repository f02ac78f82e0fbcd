// The bytes of typed arrays. Large ones are mapped, and are zeroed and copied by several threads.
#pragma once

#include <variant>

#include "platform/byte_buffer.h"
#include "vemk-mmap/anon_map.h"
#include "vemk-mmap/byte_store.h"
#include "vemk/error.h"

namespace zop {

class NdStorage {
 public:
  NdStorage() = default;
  NdStorage(ByteBuffer owned) : source_(std::move(owned)) {}
  NdStorage(AnonMap mapped) : source_(std::move(mapped)) {}
  NdStorage(SharedView view) : source_(std::move(view)) {}

  /// The bytes need not be aligned for the element type: read them with `load_le`.
  Bytes bytes() const;
  /// A shared view is replaced by a copy first.
  MutableBytes mutable_bytes();
  /// Repeated appending takes linear time. `more` must not lie in this storage.
  void append(Bytes more);

  /// The view, if the bytes are still those of an input.
  const SharedView* shared_view() const { return std::get_if<SharedView>(&source_); }

 private:
  std::variant<ByteBuffer, AnonMap, SharedView> source_;
};

/// Zeros, or an error if the size is more than this machine has. A size within it that memory is short for throws
/// `std::bad_alloc`, as every other allocation does.
Result<ByteBuffer> alloc_zeroed_checked(size_t size);

/// Zeros whose pages are already faulted in; fails as `alloc_zeroed_checked` does.
Result<NdStorage> storage_zeroed(size_t size);

/// Zeros whose pages cost nothing until they are touched; fails as `alloc_zeroed_checked` does.
Result<NdStorage> storage_zeroed_fresh(size_t size);

/// Bytes of no particular value, for a caller that writes all of them and trusts `size`.
NdStorage storage_for_overwrite(size_t size);

NdStorage copy_to_owned_buffer(Bytes bytes);

/// Copies the bytes, unless they are a shared view.
NdStorage clone_storage(const NdStorage& storage);

}  // namespace zop

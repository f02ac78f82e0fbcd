// Values nest to any depth, so releasing one must not recurse; and it happens in destructors, so it must not
// allocate either. Containers that wait to be taken apart are therefore chained through their own dead counts.
#include "vemk/value/release.h"

#include <cstdlib>

#include "vemk/value/key_index.h"
#include "vemk/value/ndarray.h"
#include "vemk/value/value.h"

namespace zop {
namespace {

constexpr size_t MIN_DEFERRED_ITEMS = 4096;

struct DeferredRelease {
  bool wanted = false;
  ValueKind kind = ValueKind::Null;
  Counted* payload = nullptr;
};

constinit thread_local DeferredRelease deferred;

}  // namespace

class ReleaseList {
 public:
  /// Frees a payload without values in it at once, and puts a container on its chain.
  void add(ValueKind kind, Counted* payload) {
    switch (kind) {
      case ValueKind::Array: return push(arrays_, kind, payload);
      case ValueKind::Object: return push(objects_, kind, payload);
      case ValueKind::NdArray: return delete static_cast<Boxed<NdArray>*>(payload);
      case ValueKind::Extension: return delete static_cast<Boxed<Extension>*>(payload);
      default: return std::free(payload);
    }
  }

  void drain() {
    while (arrays_ || objects_) {
      if (arrays_) {
        free_array(pop(arrays_));
      } else {
        free_object(static_cast<ObjectHeader*>(pop(objects_)));
      }
    }
  }

 private:
  static_assert(sizeof(Block::references) + sizeof(Block::spare) == sizeof(Block*));

  static void push(Block*& chain, ValueKind kind, Counted* payload) {
    if (static_cast<Block*>(payload)->size >= MIN_DEFERRED_ITEMS && deferred.wanted) [[unlikely]] {
      deferred = {.kind = kind, .payload = payload};
      return;
    }
    store_le(payload, chain);
    chain = static_cast<Block*>(payload);
  }

  static Block* pop(Block*& chain) { return std::exchange(chain, load_le<Block*>(chain)); }

  void release(Value& value) {
    if (value.has_payload() && value.payload_->release()) add(value.kind(), value.payload_);
  }

  void free_array(Block* header) {
    for (Value& item : std::span(reinterpret_cast<Value*>(header + 1), header->size)) release(item);
    std::free(header);
  }

  void free_object(ObjectHeader* header) {
    for (Entry& entry : std::span(reinterpret_cast<Entry*>(header + 1), header->size)) {
      entry.key.~String();
      release(entry.value);
    }
    delete header->index;
    std::free(header);
  }

  Block* arrays_ = nullptr;
  Block* objects_ = nullptr;
};

[[gnu::noinline]] void drop_value_tree(ValueKind kind, Counted* payload) noexcept {
  ReleaseList list;
  list.add(kind, payload);
  list.drain();
}

void release_payload(ValueKind kind, Counted* payload) noexcept {
  if (payload->release()) drop_value_tree(kind, payload);
}

void defer_next_large_release() {
  if (deferred.payload) drop_value_tree(deferred.kind, deferred.payload);
  deferred = {.wanted = true};
}

}  // namespace zop

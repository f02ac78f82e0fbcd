// Values nest to any depth, so releasing one must not recurse; and it happens in destructors, so it must not
// allocate either. Containers that wait to be taken apart are therefore chained through their own dead counts.
#include "vemk/value/release.h"

#include <cstdlib>
#include <utility>

#include "vemk/value/key_index.h"
#include "vemk/value/ndarray.h"
#include "vemk/value/value.h"

namespace zop {
namespace {

constexpr size_t MIN_DEFERRED_ITEMS = 4096;

struct Deferred {
  ValueKind kind = ValueKind::Null;
  Counted* payload = nullptr;
};

/// The input that is being worked on, and the first other large container that died since it was read. The input's
/// items often outlive it in the results; they are freed with it, if at all.
struct DeferredRelease {
  const Counted* input = nullptr;
  bool wanted = false;
  Deferred dead_input;
  Deferred large;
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
      default: return String::free_body(payload);
    }
  }

  /// The container that `value` holds, if it holds one.
  static const Counted* container_of(const Value& value) {
    const bool container = value.kind() == ValueKind::Array || value.kind() == ValueKind::Object;
    return container && value.has_payload() ? value.payload_ : nullptr;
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
    if (payload == deferred.input) [[unlikely]] {
      deferred.dead_input = {.kind = kind, .payload = payload};
      deferred.input = nullptr;
      return;
    }
    if (static_cast<Block*>(payload)->size >= MIN_DEFERRED_ITEMS && deferred.wanted) [[unlikely]] {
      deferred.large = {.kind = kind, .payload = payload};
      deferred.wanted = false;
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
    for (Entry& entry : std::span(reinterpret_cast<Entry*>(header + 1) + header->front_gap, header->size)) {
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
  const DeferredRelease last = std::exchange(deferred, {.wanted = true});
  for (const Deferred& dead : {last.dead_input, last.large}) {
    if (dead.payload) drop_value_tree(dead.kind, dead.payload);
  }
}

// An input that is read again, as one from pages that were cut meanwhile is, may have died already: it is freed now,
// rather than forgotten.
void defer_release_of(const Value& input) {
  if (const Deferred dead = std::exchange(deferred.dead_input, {}); dead.payload)
    drop_value_tree(dead.kind, dead.payload);
  deferred.input = ReleaseList::container_of(input);
}

}  // namespace zop

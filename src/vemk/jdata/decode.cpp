// The decode of a tree: a collect pass lists the annotated objects; when there are several they are decoded on
// worker threads into one slot each, and a walk then builds the result, taking the slots in the order in which the
// collect pass listed their objects. The walk takes exactly the objects as nodes that the collect pass took, so the
// two agree on that order.
#include <algorithm>
#include <atomic>

#include "platform/stack.h"
#include "vemk-codecs/parallel.h"
#include "vemk/jdata/array_data.h"
#include "vemk/jdata/decoders.h"
#include "vemk/jdata/member.h"
#include "vemk/value/ndarray.h"

namespace zop {
namespace {

/// The shortest key that a decoder looks at, "_ArrayType_" written "_ArrayData_" and so on, has 11 bytes.
constexpr size_t MIN_KEYWORD_SIZE = 11;

// A cheap filter ahead of the full annotation checks: true means only that they are worth running.
// The size test comes first, so `front` is not called on an empty key.
bool has_keyword_key(const Value& object) {
  for (const Entry& entry : object.object()) {
    const std::string_view key = entry.key.view();
    if (key.size() >= MIN_KEYWORD_SIZE && (key.front() == '_' || key.front() == 'x')) return true;
  }
  return false;
}

// Stores pointers into the tree, which must therefore stay in place until the nodes are decoded.
// Children are visited in entry or item order, as the walk visits them; a change of order in one
// needs the same change in the other.
void collect_annotated(const Value& value, std::vector<const Value*>& nodes) {
  if (is_annotated_node(value)) {
    nodes.push_back(&value);
    return;
  }
  const auto visit = [&](const Value& child) {
    if (child.is_array() || child.is_object()) with_stack([&] { collect_annotated(child, nodes); });
  };
  if (value.is_object()) {
    for (const Entry& entry : value.object()) visit(entry.value);
  } else if (value.is_array()) {
    for (const Value& item : value.array()) visit(item);
  }
}

// The byte-stream decoder gets the object only when the array decoder declines it. An error from
// the first ends the attempt.
Decoded decode_node(DecodeWalk& walk, const Value& object) {
  std::optional<Value> decoded = TRY(decode_annotated_array(walk, object));
  if (decoded) return decoded;
  return decode_byte_stream(walk, object);
}

/// An object that no node decoder took: an enumerated array, or an object whose members are walked.
Result<Value> decode_other_object(DecodeWalk& walk, const Value& object, bool& changed) {
  if (walk.options.decode_enums == 1) {
    // `decode_enum` can decline after it has decoded the members. Those are used as they are:
    // walking the object again would take further slots for the nested nodes and take their lent
    // arrays twice, which is fatal.
    std::optional<Value> members;
    bool members_changed = false;
    if (std::optional<Value> decoded = TRY(decode_enum(walk, object, members, members_changed))) {
      changed = true;
      return *std::move(decoded);
    }
    if (members) {
      changed |= members_changed;
      return *std::move(members);
    }
  }
  return jdata_decode_members(walk, object, changed);
}

Result<Value> take_slot(DecodeWalk& walk, const Value& object, bool& changed) {
  std::vector<NodeSlot>& slots = *walk.slots;
  if (walk.next == slots.size()) return jdata_failure("a decoded array was missing");
  // The position moves on whatever state the slot holds, so that the next node still meets its own
  // slot.
  NodeSlot& slot = slots[walk.next++];
  NodeSlot::State state;
  std::optional<Value> value;
  std::optional<DataError> error;
  {
    // The contents are moved out under the lock, which is released before the declined case goes
    // on to recurse. The exchange leaves the slot Empty, so a result can be handed out only once.
    const std::lock_guard lock(slot.mutex);
    state = std::exchange(slot.state, NodeSlot::State::Empty);
    value = std::exchange(slot.value, std::nullopt);
    error = std::exchange(slot.error, std::nullopt);
  }
  switch (state) {
    case NodeSlot::State::Empty: return jdata_failure("an array was not decoded");
    case NodeSlot::State::Failed: return std::unexpected(*std::move(error));
    case NodeSlot::State::Decoded: changed = true; return *std::move(value);
    case NodeSlot::State::Declined: break;
  }
  // The collect pass did not enter this object, so nothing under it has a slot.
  std::vector<NodeSlot>* const held = std::exchange(walk.slots, nullptr);
  // The result is held rather than passed through TRY, so that `slots` is restored after an error
  // too. `next` does not move meanwhile, because only `take_slot` advances it, and later siblings
  // go on with the right slot.
  Result<Value> result = decode_other_object(walk, object, changed);
  walk.slots = held;
  return result;
}

// With slots, a node is looked up; without them, it is decoded on the spot. An object without a
// keyword key skips the enum decoder, and a node that was declined still gets its chance there.
Result<Value> decode_object(DecodeWalk& walk, const Value& object, bool& changed) {
  const bool is_node = is_annotated_node(object);
  if (walk.slots && is_node) return take_slot(walk, object, changed);
  if (is_node) {
    if (std::optional<Value> decoded = TRY(decode_node(walk, object))) {
      changed = true;
      return *std::move(decoded);
    }
  }
  if (!has_keyword_key(object)) return jdata_decode_members(walk, object, changed);
  return decode_other_object(walk, object, changed);
}

// `changed` is set to true on a change and otherwise left alone, so callers pass in false. When
// nothing changed, the value itself comes back instead of a rebuilt one.
Result<Value> jdata_decode_walk(DecodeWalk& walk, const Value& value, bool& changed) {
  switch (value.kind()) {
    case ValueKind::String: {
      if (!walk.options.decode_special_strings || !value.string().is_utf8()) return value;
      const std::optional<double> special = special_string_value(value.text());
      if (!special) return value;
      changed = true;
      return Value::from_f64(*special);
    }
    case ValueKind::Array: {
      const Array& items = value.array();
      // The copy starts only at the first changed item. With special strings on, [1, "_NaN_", 3]
      // reaches index 1 with no copy, starts one from the single item before it, then appends the
      // number and, after it, the unchanged 3.
      std::optional<Array> rebuilt;
      for (size_t i = 0; i < items.size(); ++i) {
        bool item_changed = false;
        Value item = TRY(jdata_decode_walk_guarded(walk, items[i], item_changed));
        if (item_changed && !rebuilt) rebuilt = Array::copy_of(std::span(items.data(), i));
        if (rebuilt) rebuilt->push_back(std::move(item));
      }
      if (!rebuilt) return value;
      changed = true;
      return *std::move(rebuilt);
    }
    case ValueKind::Object: return decode_object(walk, value, changed);
    case ValueKind::NdArray: {
      if (walk.options.output_order == 0) return value;
      const NdArray& array = value.ndarray();
      changed = true;
      // The input is const and may have other users, so the order is applied to an array with
      // cloned storage.
      return apply_output_order(walk.options.output_order, NdArray{.storage = clone_storage(array.storage),
                                                                   .dims = array.dims,
                                                                   .column_major = array.column_major,
                                                                   .complex = array.complex,
                                                                   .element_type = array.element_type});
    }
    default: return value;
  }
}

// Shared by the workers of one `decode_tree` call, whose locals it refers to.
struct NodeJob {
  const JdataDecodeOptions& options;
  std::span<const Value* const> nodes;
  std::vector<NodeSlot>& slots;
  LentArrays* lent;
  std::atomic<bool> failed = false;
};

void jdata_decode_node(NodeJob& job, size_t index) {
  // After one failure the nodes not yet begun are skipped and their slots stay Empty. Relaxed
  // order is enough, as the flag only stops work; results pass through the slot's mutex.
  if (job.failed.load(std::memory_order_relaxed)) return;
  // Each job has a walk of its own, without slots, so annotations nested in this node are decoded
  // here. The decode runs before the slot is locked.
  DecodeWalk walk{.options = job.options, .lent = job.lent};
  Decoded decoded = with_stack([&] { return decode_node(walk, *job.nodes[index]); });
  if (!decoded) job.failed.store(true, std::memory_order_relaxed);
  NodeSlot& slot = job.slots[index];
  const std::lock_guard lock(slot.mutex);
  if (!decoded) {
    slot.state = NodeSlot::State::Failed;
    slot.error = std::move(decoded).error();
  } else if (*decoded) {
    slot.state = NodeSlot::State::Decoded;
    slot.value = **std::move(decoded);
  } else {
    slot.state = NodeSlot::State::Declined;
  }
}

}  // namespace

bool is_annotated_node(const Value& value) {
  if (!value.is_object() || value.object().empty() || !has_keyword_key(value)) return false;
  // A byte stream counts as a node only when it is the object's sole member.
  if (value.object().size() == 1 && jdata_member(value, "_ByteStream_")) return true;
  return has_array_annotation(value);
}

Result<Value> jdata_decode_walk_guarded(DecodeWalk& walk, const Value& value, bool& changed) {
  if (!value.is_array() && !value.is_object()) return jdata_decode_walk(walk, value, changed);
  return with_stack([&] { return jdata_decode_walk(walk, value, changed); });
}

Result<Value> jdata_decode_members(DecodeWalk& walk, const Value& object, bool& changed) {
  const ObjectMap& entries = object.object();
  // Rebuilds only from the first changed member on, as for arrays: the members before it are
  // copied over unchanged, which keeps the entry order.
  std::optional<ObjectMap> rebuilt;
  for (size_t i = 0; i < entries.size(); ++i) {
    bool member_changed = false;
    Value member = TRY(jdata_decode_walk_guarded(walk, entries[i].value, member_changed));
    if (member_changed && !rebuilt) {
      rebuilt.emplace();
      for (size_t j = 0; j < i; ++j) object_push_entry(*rebuilt, entries[j].key, entries[j].value);
    }
    if (rebuilt) object_push_entry(*rebuilt, entries[i].key, std::move(member));
  }
  if (!rebuilt) return object;
  changed = true;
  return *std::move(rebuilt);
}

// Order 0 leaves the array as it is, 1 asks for row-major, and other values for column-major. With
// at most one long axis both orders list the elements alike, so setting the flag is enough and no
// element moves.
Value apply_output_order(uint8_t order, NdArray array) {
  if (order != 0) {
    const bool column_major = order != 1;
    if (long_axis_count(array.dims) > 1 && array.column_major != column_major) {
      array = ndarray_to_order(array, column_major);
    }
    array.column_major = column_major;
  }
  return value_from_ndarray(std::move(array));
}

namespace {

Result<Value> decode_tree(const Value& value, const JdataDecodeOptions& options, LentArrays* lent) {
  std::vector<const Value*> nodes;
  with_stack([&] { collect_annotated(value, nodes); });
  bool changed = false;
  // With fewer than two nodes or workers there is nothing to share out, and the walk decodes nodes
  // as it meets them.
  if (nodes.size() < 2 || worker_count() < 2) {
    DecodeWalk walk{.options = options, .lent = lent};
    return jdata_decode_walk_guarded(walk, value, changed);
  }
  // Sized once, since a slot holds a mutex and cannot be moved by a growing vector.
  std::vector<NodeSlot> slots(nodes.size());
  NodeJob job{.options = options, .nodes = nodes, .slots = slots, .lent = lent};
  run_on_threads(nodes.size(), worker_count(), [&](size_t index) { jdata_decode_node(job, index); });
  // Must come before the walk, which would otherwise meet the Empty slots of skipped nodes.
  if (job.failed.load(std::memory_order_relaxed)) return jdata_failure("an array could not be decoded");
  DecodeWalk walk{.options = options, .slots = &slots, .lent = lent};
  return jdata_decode_walk_guarded(walk, value, changed);
}

}  // namespace

LentArrays::LentArrays(std::span<NdArray* const> arrays)
    : arrays_(arrays.begin(), arrays.end()), taken_(std::make_unique<std::atomic<bool>[]>(arrays.size())) {
  // Sorted by address for the binary search in `find_untaken`. The flags in `taken_` belong to the
  // sorted positions, so the order must not change later.
  std::ranges::sort(arrays_);
}

// An array is recognised by its address, not its contents. The atomic exchange lets just one of
// several workers see the flag unset.
NdArray* LentArrays::find_untaken(const NdArray& data) {
  const auto found = std::ranges::lower_bound(arrays_, &data, std::less<const NdArray*>());
  if (found == arrays_.end() || *found != &data) return nullptr;
  // Each annotation is decoded once, so its data are taken once.
  if (taken_[found - arrays_.begin()].exchange(true, std::memory_order_relaxed)) fatal("jdata: an array taken twice");
  return *found;
}

std::optional<NdStorage> LentArrays::take(const NdArray& data) {
  NdArray* const array = find_untaken(data);
  if (!array) return std::nullopt;
  return std::move(array->storage);
}

bool LentArrays::all_taken() const {
  for (size_t i = 0; i < arrays_.size(); ++i) {
    if (!taken_[i].load(std::memory_order_relaxed)) return false;
  }
  return true;
}

Result<Value> jdata_decode_tree(const Value& value, const JdataDecodeOptions& options) {
  return decode_tree(value, options, nullptr);
}

Result<Value> jdata_decode_taking(Value&& value, std::span<NdArray* const> copied_arrays,
                                  const JdataDecodeOptions& options) {
  LentArrays lent(copied_arrays);
  Result<Value> decoded = decode_tree(value, options, &lent);
  // Cleared only after the decode, which reads the tree, and also when it failed: arrays whose
  // storage was taken must not stay visible to the caller.
  value = Value();
  return decoded;
}

std::optional<Value> jdata_decode_typed_lists(Value&& value, std::span<NdArray* const> typed_lists,
                                              const JdataDecodeOptions& options) {
  LentArrays lent(typed_lists);
  Result<Value> decoded = decode_tree(value, options, &lent);
  value = Value();
  // A list that was neither taken nor noted as borrowed makes the whole result void. `value` is
  // already cleared by then, so the caller cannot retry with it.
  if (!decoded || !lent.all_taken()) return std::nullopt;
  return *std::move(decoded);
}

}  // namespace zop
